#pragma once
// The few registry values the programs read (the system "Path" value, the
// system-information program's path) come from a small text file of ours
// instead of a Windows registry. The file is named by ZELK_REGISTRY, else
// ~/.config/zelk/registry.txt. It holds keys as sections and values as
// name=type:data lines:
//
//   # comment
//   [HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment]
//   Path=sz:/usr/bin;/srv/bbs
//   Tmp=expand_sz:%SystemRoot%\TEMP
//   Count=dword:5
//
// Types: sz (string), expand_sz (string, never expanded), dword (32-bit
// number, decimal or 0x hex); any other type is kept but reads as "other".
// Root keys may be written long (HKEY_LOCAL_MACHINE) or short (HKLM). Key and
// value names compare without regard to case, as Windows does. A key exists
// when it or any key below it has a section. The file is read afresh on
// every call; nothing is cached or written.
#include <QString>
#include <QVariant>

namespace plat {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Host path of the registry file.
QString registryFile();

// True when the key (subkey path below the root) exists in the file.
bool regKeyExists(RegRoot root, const QString& subkey);

// A string value (sz or expand_sz, unexpanded, cut before the first NUL) as
// a QString; a dword as qint32; an invalid QVariant for a missing key or
// value, another type, or an unreadable file.
QVariant regValue(RegRoot root, const QString& subkey, const QString& name);

}  // namespace plat
