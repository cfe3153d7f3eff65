#pragma once
// The registry of console windows (platform/Windows.h) in plain C++ and POSIX calls,
// for the programs of a node start, which link no Qt; platform/Windows.cpp answers
// through these. Texts are UTF-8, paths bytes in the system's encoding.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::posix {

// The registry folder (platform/Windows.h), made private to this user when `create`.
std::string windowRegistryDir(bool create);

// Serialises changes to the registry between the programs that share it.
class RegistryLock {
public:
    RegistryLock();
    ~RegistryLock();
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    int fd_ = -1;
};

// One window's entry; `state` as plat::WindowState (0 normal, 1 minimised,
// 2 maximised).
struct WindowEntry {
    uint32_t handle = 0;
    long pid = 0;
    uint64_t startTime = 0;
    std::string title;
    bool visible = true;
    int state = 0;
};

bool readWindowEntry(uint32_t handle, WindowEntry& out);
bool writeWindowEntry(const WindowEntry& w);
// The window's entry, key channel and screen file.
void removeWindowFiles(uint32_t handle);
// The handles that have an entry, in ascending order.
std::vector<uint32_t> windowHandles();

uint32_t readForeground();
void writeForeground(uint32_t handle);
// What a show code does to a window; false for a code the window system
// does not know. `activate`: 1 make it active, -1 make it inactive, 0 leave.
bool applyShow(WindowEntry& w, int code, int& activate);
void applyActivation(uint32_t handle, int activate);

// The window of a start (see platform/Windows.h, namespace detail).
uint32_t createWindow(int& keyFd, std::string& error);
bool attachWindow(uint32_t handle, long pid, const std::string& title, int showCode);
void discardWindow(uint32_t handle);
std::string screenFile(uint32_t handle);
// See plat::trimScreenFile. 0 when there was nothing to do or the bytes
// were given back; otherwise the system's error number.
int trimScreenFile(uint32_t handle, int64_t limit, int64_t keep);
// Host path of the window's key channel.
std::string keyChannelPath(uint32_t handle);

// One key event of a key channel: 'K', key code, scan code, flags.
struct RawKeyEvent {
    uint8_t vk = 0;
    uint8_t scan = 0;
    uint8_t flags = 0;
};
// Decodes as many whole events as `buffer` holds and removes them from it;
// bytes that do not start an event are dropped.
std::vector<RawKeyEvent> takeKeyEvents(std::string& buffer);

}  // namespace plat::posix
