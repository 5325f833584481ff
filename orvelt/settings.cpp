#include "orvelt/settings.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvelt/core/buildconfig.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/numparse.hpp"

namespace orvelt {

namespace {

// Written once by the start-up step, before a second thread exists; read-only afterwards.
constinit SettingsTable allsettings;

std::string joinPath(std::string_view head, std::string_view tail) {
    if (tail.empty() || tail == ".") return std::string(head);
    if (head.empty()) return std::string(tail);
    std::string path(head);
    if (path.back() != '/') path += '/';
    path += tail;
    return path;
}

std::string directoryOf(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string currentDirectory() {
    std::vector<char> buffer(256);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string executablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) break;
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
    const char* searchPath = std::getenv("PATH");
    return executableFromName(program_invocation_name, searchPath ? searchPath : "");
}

[[noreturn]] void raiseOSError(int error, const std::string& path) {
    std::string message = std::strerror(error);
    if (!message.ends_with('\n')) message += '\n';
    throw OSError(message + "Additional info: " + path);
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class DirectoryStream {
public:
    explicit DirectoryStream(const std::string& path) : dir_(opendir(path.c_str())) {}
    ~DirectoryStream() {
        if (dir_) closedir(dir_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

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

EntryKind entryKind(const dirent& entry, const std::string& path) {
    switch (entry.d_type) {
        case DT_DIR: return EntryKind::Directory;
        case DT_LNK: return EntryKind::Ignored;
        case DT_UNKNOWN: {
            struct stat info;
            if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return EntryKind::Ignored;
            return S_ISDIR(info.st_mode) ? EntryKind::Directory : EntryKind::File;
        }
        default: return EntryKind::File;
    }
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
            std::string candidate = joinPath(dir.empty() ? "." : dir, name);
            if (isRegularFile(candidate)) return candidate;
            if (colon == std::string_view::npos) break;
            searchPath.remove_prefix(colon + 1);
        }
    }
    return std::string(name);
}

std::string configRoot() {
    std::string appDir = directoryOf(executablePath());
    if (!isAbsolute(appDir)) appDir = joinPath(currentDirectory(), appDir);
    return joinPath(appDir, CONFIGROOT);
}

std::string getFile(std::string_view nameSpace) {
    std::string file(nameSpace);
    file += CONFIGEXTENSION;
    return joinPath(configRoot(), file);
}

IniFile readConfigFile(const std::string& path) {
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw IOError("cannot open: " + path);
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
    const std::string root = configRoot();
    SettingsTable found;
    std::vector<std::string> pending{""};
    bool atRoot = true;
    while (!pending.empty()) {
        std::string dir = std::move(pending.back());
        pending.pop_back();
        std::string dirPath = joinPath(root, dir);
        DirectoryStream stream(dirPath);
        if (!stream.get()) {
            if (atRoot) raiseOSError(errno, dirPath);
            continue;
        }
        atRoot = false;
        while (const dirent* entry = readdir(stream.get())) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string rel = joinPath(dir, name);
            switch (entryKind(*entry, joinPath(dirPath, name))) {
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
