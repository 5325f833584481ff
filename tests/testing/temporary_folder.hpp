#pragma once
// Files that a test or a benchmark writes go into a folder of its own, so that runs of the
// same program at once, or of several checkouts on one machine, never read each other's
// files, and nothing is left behind.

#include <filesystem>
#include <string>

namespace orvelt::testing {

// A fresh folder with a unique name (mkdtemp) under the test's temporary directory,
// removed with everything in it when the object goes, also when the test fails. What is
// inside may have lost its permissions, and the folder itself may already be gone.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& stem);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

}  // namespace orvelt::testing
