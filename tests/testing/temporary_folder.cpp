#include "testing/temporary_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace orvelt::testing {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder(const std::string& stem) {
    std::string pattern = (fs::path(::testing::TempDir()) / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // A folder without read, write or search permission can be neither listed nor emptied,
    // so owners' permissions are given back first; links are left alone, since changing a
    // link's permissions would change what it points to, which may be outside.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code walking;
    for (fs::recursive_directory_iterator it(path_, walking), end; !walking && it != end;
         it.increment(walking)) {
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

}  // namespace orvelt::testing
