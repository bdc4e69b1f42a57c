/*
 * Wraps StoreFileItem so that a failure caused by stopped() returning true between blocks comes
 * back as stoppedError, whatever error the store itself returned.
 */
#include "mail/partstore.h"

#include "scrapbook/storedfiles.h"

namespace hv::mail {

Result<QString> storePartFile(const QString& filesFile, const QString& path, const QString& name,
                              const StopCheck& stopped) {
    bool wasStopped = false;
    auto stored = scrapbook::StoreFileItem(filesFile, path, name, [&] {
        wasStopped = stopped && stopped();
        return wasStopped;
    });
    if (!stored && wasStopped)
        return stoppedError();
    return stored;
}

} // namespace hv::mail
