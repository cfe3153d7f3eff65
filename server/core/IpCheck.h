#pragma once
// The allow/block test of a caller's address against <main>\ZELK32IP.DAT
// (15-byte records, one pattern of four octets each, "*" matching any value).
#include <QString>

// True when the caller may connect: with ipmode 0 (block list) when no entry
// matches, otherwise when one does. Without the file the block list admits
// everybody and the allow list nobody. A file that cannot be read refuses.
bool CheckUserIp(const QString& ip);
