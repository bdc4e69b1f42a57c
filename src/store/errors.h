#pragma once

#include "core/error.h"

namespace hv::store {

// Numbers as the platform reports its storage failures (signed HRESULTs).
enum class Errc : int {
    InvalidFunction = int(0x80030001u),
    FileNotFound = int(0x80030002u),
    PathNotFound = int(0x80030003u),
    AccessDenied = int(0x80030005u),
    TooManyOpenFiles = int(0x80030004u),
    InsufficientMemory = int(0x80030008u),
    WriteFault = int(0x8003001Du),
    ReadFault = int(0x8003001Eu),
    ShareViolation = int(0x80030020u),
    LockViolation = int(0x80030021u),
    FileAlreadyExists = int(0x80030050u),
    InvalidParameter = int(0x80030057u),
    MediumFull = int(0x80030070u),
    InvalidHeader = int(0x800300FBu),
    InvalidName = int(0x800300FCu),
    NotCurrent = int(0x80030101u), // another root committed a change to what this one changed
    Reverted = int(0x80030102u),
    Damaged = int(0x80030109u),
};

// The number every caller tests for "an element of that name already exists".
inline constexpr int AlreadyExists = int(Errc::FileAlreadyExists);

Error makeError(Errc code, const QString& detail = {});
inline bool is(const Error& e, Errc code) {
    return e.number == int(code);
}

} // namespace hv::store
