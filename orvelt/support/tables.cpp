/*
 * Raises the defect that the tables' guarded iterators report when a table's length changes.
 */
#include "orvelt/support/tables.hpp"

namespace orvelt::detail {

void raiseTableLengthChanged() {
    throw AssertionDefect("the length of the table changed while iterating over it");
}

}  // namespace orvelt::detail
