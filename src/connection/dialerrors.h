#pragma once

#include <QString>

namespace hv::connection {

// Connection states the dial backends report, by the dial-up states' published numbers.
namespace DialState {
inline constexpr int OpenPort = 0;
inline constexpr int ConnectDevice = 2;
inline constexpr int AllDevicesConnected = 4;
inline constexpr int Authenticated = 14;
inline constexpr int LogonNetwork = 21;
inline constexpr int Connected = 8192;
inline constexpr int Disconnected = 8193;
} // namespace DialState

// Dial-up error codes the backends report.
namespace DialError {
inline constexpr int Success = 0;
inline constexpr int PortInUse = 602;
inline constexpr int ConfigurationProblem = 604;
inline constexpr int CannotFindEntry = 623;
inline constexpr int CorruptSetting = 625;
inline constexpr int RemoteDisconnected = 629;
inline constexpr int UserDisconnected = 631;
inline constexpr int PortDoesNotExist = 633;
inline constexpr int UnknownError = 635;
inline constexpr int NoDialPermission = 649;
inline constexpr int ModemError = 651;
inline constexpr int Busy = 676;
inline constexpr int NoAnswer = 678;
inline constexpr int NoCarrier = 679;
inline constexpr int NoDialTone = 680;
inline constexpr int AuthenticationFailed = 691;
inline constexpr int CannotInitialize = 711;
inline constexpr int TerminatedByServer = 719;
inline constexpr int NotConverging = 732;
inline constexpr int LoopbackDetected = 737;
} // namespace DialError

// The text of a dial-up error code; empty for codes without one (1 to 599, above 750).
QString DialErrorTable(int code);

// "Unable to connect " followed by the code's text.
QString unableToConnect(int code);

} // namespace hv::connection
