#include "platform/Settings.h"

#include "platform/TemporaryNames.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {
namespace {

// The settings file holds a few short lines: more than this is not ours.
constexpr size_t kMostSettingsBytes = 64 << 10;

std::string SettingsFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/qov-unpacker";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/qov-unpacker";
    return {};
}

// The "name=value" lines of the settings file; an empty set when there is
// none, and nothing when what stands there is not a settings file of ours:
// a link, a pipe or a device (never followed nor waited for), a file of
// another user's or larger than ours ever are. What is not ours is left
// as it is.
std::optional<std::map<std::string, std::string>> ReadAll(const std::string& path)
{
    std::map<std::string, std::string> values;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? std::optional(values) : std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > off_t(kMostSettingsBytes)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    bool whole = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            whole = true;
        if (got <= 0 || text.size() + size_t(got) > kMostSettingsBytes)
            break;
        text.append(buffer, size_t(got));
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0)
            values[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return values;
}

bool WriteWhole(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadSetting(const std::string& name)
{
    const std::string folder = SettingsFolder();
    if (folder.empty())
        return std::nullopt;
    const auto values = ReadAll(folder + "/settings");
    if (!values)
        return std::nullopt;
    const auto found = values->find(name);
    if (found == values->end())
        return std::nullopt;
    return found->second;
}

void WriteSetting(const std::string& name, const std::string& value)
{
    if (!KeepsAsSetting(name, value))
        return;
    const std::string folder = SettingsFolder();
    if (folder.empty())
        return;
    // The folders above it, as the user's configuration folder is made.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            break;
    }
    const std::string path = folder + "/settings";
    auto values = ReadAll(path);
    if (!values)
        return;
    (*values)[name] = value;
    std::string text;
    for (const auto& [key, v] : *values)
        text += key + "=" + v + "\n";
    // Written whole under a temporary name, then renamed over the old.
    std::string temporary;
    int fd = -1;
    CreateUnderFreshName([&](const std::string& fresh) {
        temporary = folder + "/" + fresh;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd < 0 && errno == EEXIST;
    });
    if (fd < 0)
        return;
    const bool written = WriteWhole(fd, text);
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

}  // namespace qov
