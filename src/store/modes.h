#pragma once

#include <cstdint>

namespace hv::store {

// Open modes are the published structured-storage flag words; callers pass these values.
namespace Mode {
inline constexpr std::uint32_t Read = 0x0;
inline constexpr std::uint32_t Write = 0x1;
inline constexpr std::uint32_t ReadWrite = 0x2;
inline constexpr std::uint32_t AccessMask = 0x3;
inline constexpr std::uint32_t ShareExclusive = 0x10;
inline constexpr std::uint32_t ShareDenyNone = 0x40;
inline constexpr std::uint32_t Create = 0x1000;
inline constexpr std::uint32_t Transacted = 0x10000;
inline constexpr std::uint32_t Convert = 0x20000;

inline constexpr std::uint32_t ReadExclusive = 16;  // reading; testing a user's file is free
inline constexpr std::uint32_t WriteExclusive = 17; // testing the stored-files file can be written
inline constexpr std::uint32_t ReadWriteExclusive = 18; // updating a storage or stream
inline constexpr std::uint32_t CreateWrite = 4113; // creating a user's files and their elements
inline constexpr std::uint32_t CreateReadWrite =
    4114; // creating the system file, (re)creating elements
inline constexpr std::uint32_t TransactedExclusive = 65554; // the system file at hang-up
inline constexpr std::uint32_t TransactedRead = 65600;      // reading the system file
inline constexpr std::uint32_t TransactedReadWrite =
    65602;                                               // updating the system file, the travel log
inline constexpr std::uint32_t TransactedCreate = 69698; // the temporary sorting storage
inline constexpr std::uint32_t TransactedConvert = 196674; // a storage made around a plain file

constexpr bool canWrite(std::uint32_t mode) {
    return (mode & AccessMask) != Read;
}
constexpr bool canRead(std::uint32_t mode) {
    return (mode & AccessMask) != Write;
}
constexpr bool isExclusive(std::uint32_t mode) {
    return (mode & ShareExclusive) != 0;
}
constexpr bool isTransacted(std::uint32_t mode) {
    return (mode & Transacted) != 0;
}
constexpr bool creates(std::uint32_t mode) {
    return (mode & Create) != 0;
}
constexpr bool converts(std::uint32_t mode) {
    return (mode & Convert) != 0;
}
} // namespace Mode

inline constexpr std::uint32_t CommitDefault = 0;
inline constexpr std::uint32_t CommitOverwrite = 1;

inline constexpr std::uint32_t MoveElement = 0;
inline constexpr std::uint32_t CopyElement = 1;

enum class ElementType { None = 0, Storage = 1, Stream = 2 };

} // namespace hv::store
