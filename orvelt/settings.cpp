#include "orvelt/settings.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvelt/core/buildconfig.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/numparse.hpp"

namespace orvelt {

namespace {

namespace fs = std::filesystem;

// Written once by the start-up step, before a second thread exists; read-only afterwards.
constinit SettingsTable allsettings;

// An empty tail or "." (the value of CONFIGROOT) names the head itself: nothing is
// appended, so the root has no trailing "/." in the paths that messages show.
fs::path joinPath(const fs::path& head, std::string_view tail) {
    if (tail.empty() || tail == ".") return head;
    return head / tail;
}

std::string executablePath() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) return exe.string();
    const char* searchPath = std::getenv("PATH");
    return executableFromName(program_invocation_name, searchPath ? searchPath : "");
}

[[noreturn]] void raiseOSError(int error, const std::string& path) {
    std::string message = std::strerror(error);
    if (!message.ends_with('\n')) message += '\n';
    throw OSError(message + "Additional info: " + path);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

enum class EntryKind { Directory, File, Ignored };

// The entry's type as the directory listing reports it; only an entry of unreported type
// costs a call to lstat, and one whose lstat fails is ignored.
EntryKind entryKind(const fs::directory_entry& entry) {
    std::error_code error;
    bool link = entry.is_symlink(error);
    if (error || link) return EntryKind::Ignored;
    // Not a link, so asking through it cannot follow one.
    bool directory = entry.is_directory(error);
    if (error) return EntryKind::Ignored;
    return directory ? EntryKind::Directory : EntryKind::File;
}

std::string settingName(std::string_view nameSpace, std::string_view section,
                        std::string_view key) {
    std::string name(nameSpace);
    name += '.';
    name += section;
    name += '.';
    name += key;
    return name;
}

// The stored text, or a reference to an empty text when the section or key is absent.
const std::string& storedValue(std::string_view key, std::string_view section,
                               std::string_view nameSpace) {
    static const std::string absent;
    const IniFile* file = allsettings.find(nameSpace);
    if (!file) throw Exception("Settings " + settingName(nameSpace, section, key) + " was not found");
    const IniSection* values = file->find(section);
    if (!values) return absent;
    const std::string* value = values->find(key);
    return value ? *value : absent;
}

template <class T>
T convertSetting(std::string_view key, std::string_view section, std::string_view nameSpace,
                 size_t (*parse)(std::string_view, T&), const char* typeName) {
    const std::string& text = storedValue(key, section, nameSpace);
    T value;
    if (parse(text, value) == 0)
        throw Exception(std::string("Unable to parse ") + typeName + " from settings " +
                        settingName(nameSpace, section, key) + ": " + text);
    return value;
}

struct Identifier {
    std::string nameSpace;
    std::string_view section;
    std::string_view key;
};

Identifier splitIdentifier(std::string_view identifier) {
    size_t last = identifier.rfind('.');
    if (last == std::string_view::npos)
        throw Exception("Setting with name " + std::string(identifier) + " has no namespace");
    Identifier id;
    id.key = identifier.substr(last + 1);
    std::string_view rest = identifier.substr(0, last);
    size_t second = rest.rfind('.');
    if (second == std::string_view::npos) {
        id.nameSpace = rest;
        return id;
    }
    id.section = rest.substr(second + 1);
    id.nameSpace = rest.substr(0, second);
    for (char& c : id.nameSpace)
        if (c == '.') c = '/';
    return id;
}

}  // namespace

std::string executableFromName(std::string_view name, std::string_view searchPath) {
    // A name holding a '/' was not looked up in PATH when the program was started.
    if (name.find('/') == std::string_view::npos && !name.empty()) {
        while (true) {
            size_t colon = searchPath.find(':');
            std::string_view dir = searchPath.substr(0, colon);
            fs::path candidate = joinPath(dir.empty() ? "." : dir, name);
            std::error_code error;
            if (fs::is_regular_file(candidate, error)) return candidate.string();
            if (colon == std::string_view::npos) break;
            searchPath.remove_prefix(colon + 1);
        }
    }
    return std::string(name);
}

std::string configRoot() {
    fs::path appDir = fs::path(executablePath()).parent_path();
    if (!isAbsolute(appDir.native())) {
        std::error_code error;
        appDir = joinPath(fs::current_path(error), appDir.native());
    }
    return joinPath(appDir, CONFIGROOT).string();
}

std::string getFile(std::string_view nameSpace) {
    std::string file(nameSpace);
    file += CONFIGEXTENSION;
    return joinPath(configRoot(), file).string();
}

IniFile readConfigFile(const std::string& path) {
    // Opened without blocking, since opening a FIFO waits for a writer. Then the type of
    // what was opened decides, not that of the name the walk saw, so nothing swapped in
    // between can make the start-up read a FIFO or a device, which may never end.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) throw IOError("cannot open: " + path);
    struct stat info;
    if (fstat(fd.get(), &info) != 0) throw IOError("cannot read: " + path);
    if (!S_ISREG(info.st_mode)) throw IOError("cannot read: " + path + ": not a regular file");
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IOError("cannot read: " + path);
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return parseIni(text);
}

SettingsTable loadAllConfig() {
    const fs::path root = configRoot();
    SettingsTable found;
    std::vector<std::string> pending{""};
    bool atRoot = true;
    while (!pending.empty()) {
        std::string dir = std::move(pending.back());
        pending.pop_back();
        fs::path dirPath = joinPath(root, dir);
        std::error_code error;
        fs::directory_iterator entries(dirPath, error);
        if (error) {
            if (atRoot) raiseOSError(error.value(), dirPath.string());
            continue;
        }
        atRoot = false;
        // Entries come in the order the system lists them, "." and ".." left out; a
        // listing that fails part-way ends the directory.
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            std::string rel = joinPath(dir, entries->path().filename().native()).native();
            switch (entryKind(*entries)) {
                case EntryKind::Directory: pending.push_back(std::move(rel)); break;
                case EntryKind::Ignored: break;
                case EntryKind::File:
                    if (rel.ends_with(CONFIGEXTENSION)) {
                        std::string nameSpace = rel.substr(0, rel.size() - CONFIGEXTENSION.size());
                        IniFile parsed = readConfigFile(getFile(nameSpace));
                        found.set(std::move(nameSpace), std::move(parsed));
                    }
                    break;
            }
        }
    }
    return found;
}

void loadSettings() {
    allsettings = loadAllConfig();
    setLogFilter(ENGINE_LOGLEVEL);
}

void releaseSettings() { allsettings.clear(); }

std::string configStr(std::string_view key, std::string_view section, std::string_view nameSpace) {
    return storedValue(key, section, nameSpace);
}

template <>
int64_t setting<int64_t>(std::string_view key, std::string_view section,
                         std::string_view nameSpace) {
    return convertSetting<int64_t>(key, section, nameSpace, parseIntPrefix, "int");
}

template <>
double setting<double>(std::string_view key, std::string_view section,
                       std::string_view nameSpace) {
    return convertSetting<double>(key, section, nameSpace, parseFloatPrefix, "float");
}

template <>
int64_t setting<int64_t>(std::string_view identifier) {
    Identifier id = splitIdentifier(identifier);
    return setting<int64_t>(id.key, id.section, id.nameSpace);
}

template <>
double setting<double>(std::string_view identifier) {
    Identifier id = splitIdentifier(identifier);
    return setting<double>(id.key, id.section, id.nameSpace);
}

bool hadConfigUpdate() { return CONFIGHOTRELOAD; }

}  // namespace orvelt
