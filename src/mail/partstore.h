#pragma once

// A received message's named part put into the stored-files file, in blocks, with Stop looked at
// between them.

#include "core/error.h"
#include "mail/mimeparse.h"

#include <QString>

namespace hv::mail {

// Puts the bytes of the file at path into the stored-files file under a safe, free item name, as
// one change: all of it, or nothing when it fails or stopped() says so between blocks (then the
// error is stoppedError()). Returns the name used.
Result<QString> storePartFile(const QString& filesFile, const QString& path, const QString& name,
                              const StopCheck& stopped);

} // namespace hv::mail
