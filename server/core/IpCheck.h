#pragma once
// The allow/block test of a caller's address against <main>\ZELK32IP.DAT
// (15-byte records, one pattern of four octets each, "*" matching any value).
#include <QString>

// Whether the caller may connect: with ipmode 0 (block list) Admitted when
// no entry matches, otherwise when one does, else Blocked. Without the file
// the block list admits everybody and the allow list nobody. A file that is
// there but cannot be read refuses every caller as Unreadable (told once in
// the error log, until it can be read): no address was judged, so none is
// said to be blocked.
enum class IpVerdict { Admitted, Blocked, Unreadable };
IpVerdict CheckUserIp(const QString& ip);
