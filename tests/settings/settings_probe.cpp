// Runs the settings start-up step from wherever this program was copied to, then answers
// the queries given as arguments, one result per query, each ended by a NUL byte:
//   i:<identifier>  f:<identifier>        the integer or float setting
//   s:<key>|<section>|<namespace>         the stored text
//   root  file:<namespace>  namespaces  filter  update
// An error prints "<kind>: <message>". The first record is the start-up's result. With
// --remove-own-dir first, the program deletes its own directory before the start-up. With
// --obey-permissions first, it gives up the capabilities that let a privileged process
// read and list whatever the permission bits say, so that those bits count also when the
// tests run as root.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orvelt/settings.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/textform.hpp"

using namespace orvelt;

namespace {

void record(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\0', stdout);
}

void answer(const std::function<std::string()>& query) {
    try {
        record(query());
    } catch (const Exception& e) {
        record(std::string(e.kind()) + ": " + e.message());
    }
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts{""};
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string answerTo(const std::string& query) {
    std::string arg = query.substr(std::min(query.size(), query.find(':') + 1));
    if (query.starts_with("i:")) return std::to_string(setting<int64_t>(arg));
    if (query.starts_with("f:")) return floatToString(setting<double>(arg));
    if (query.starts_with("s:")) {
        std::vector<std::string> p = split(arg, '|');
        return configStr(p.at(0), p.at(1), p.at(2));
    }
    if (query.starts_with("file:")) return getFile(arg);
    if (query == "root") return configRoot();
    if (query == "filter") return std::string(levelName(logFilter()));
    if (query == "update") return hadConfigUpdate() ? "true" : "false";
    if (query == "namespaces") {
        std::vector<std::string> names;
        for (const auto& entry : loadAllConfig()) names.push_back(entry.key);
        std::sort(names.begin(), names.end());
        std::string text;
        for (const auto& name : names) text += (text.empty() ? "" : " ") + name;
        return text;
    }
    return "unknown query " + query;
}

// Only the effective set is cleared: that is the set the kernel checks, and this process
// starts no other program that could be given them back.
bool obeyPermissions() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--remove-own-dir") {
        std::filesystem::remove_all(std::filesystem::read_symlink("/proc/self/exe").parent_path());
        first = 2;
    } else if (argc > 1 && std::string(argv[1]) == "--obey-permissions") {
        if (!obeyPermissions()) {
            std::perror("capset");
            return 1;
        }
        first = 2;
    }
    answer([] {
        loadSettings();
        return std::string("loaded");
    });
    for (int i = first; i < argc; ++i) {
        std::string query = argv[i];
        answer([&] { return answerTo(query); });
    }
    releaseSettings();
    return 0;
}
