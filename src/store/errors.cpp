/*
 * Builds the error that storage callers report from one of the storage codes. Each listed code
 * gets a fixed sentence, and an optional detail is appended in parentheses. The error's number is
 * the code's own value, so is() can test it later. A number outside the listed codes gets empty
 * text, plus the detail if one is given.
 */
#include "store/errors.h"

namespace hv::store {

Error makeError(Errc code, const QString& detail) {
    QString text;
    switch (code) {
    case Errc::InvalidFunction:
        text = QStringLiteral("The operation is not allowed.");
        break;
    case Errc::FileNotFound:
        text = QStringLiteral("The file or element could not be found.");
        break;
    case Errc::PathNotFound:
        text = QStringLiteral("The path could not be found.");
        break;
    case Errc::TooManyOpenFiles:
        text = QStringLiteral("Too many files are open.");
        break;
    case Errc::AccessDenied:
        text = QStringLiteral("Access denied.");
        break;
    case Errc::InsufficientMemory:
        text = QStringLiteral("There is not enough memory.");
        break;
    case Errc::WriteFault:
        text = QStringLiteral("The data could not be written.");
        break;
    case Errc::ReadFault:
        text = QStringLiteral("The data could not be read.");
        break;
    case Errc::ShareViolation:
        text = QStringLiteral("The file is in use.");
        break;
    case Errc::LockViolation:
        text = QStringLiteral("The file is locked by another change.");
        break;
    case Errc::FileAlreadyExists:
        text = QStringLiteral("An element of that name already exists.");
        break;
    case Errc::InvalidParameter:
        text = QStringLiteral("An argument is not valid.");
        break;
    case Errc::MediumFull:
        text = QStringLiteral("There is not enough space on the disk.");
        break;
    case Errc::InvalidHeader:
        text = QStringLiteral("The file is not a valid storage file.");
        break;
    case Errc::InvalidName:
        text = QStringLiteral("The name is not valid.");
        break;
    case Errc::NotCurrent:
        text = QStringLiteral("The data was changed elsewhere after it was read here; "
                              "nothing was saved.");
        break;
    case Errc::Reverted:
        text = QStringLiteral("The element no longer exists.");
        break;
    case Errc::Damaged:
        text = QStringLiteral("The file is damaged.");
        break;
    }
    // An empty detail adds nothing. For example, makeError(Errc::AccessDenied, "Users") gives
    // "Access denied. (Users)", and without a detail the text is just "Access denied.".
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    // The number is the signed code itself, so a caller comparing with AlreadyExists or is() sees
    // the same value that the switch used.
    return Error{int(code), text};
}

} // namespace hv::store
