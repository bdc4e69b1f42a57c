#pragma once

#include "dialogs/messagebox.h"
#include "filter/sessionfilter.h"
#include "platform/registry.h"
#include "session/session.h"

#include <QDateTime>

#include <functional>

namespace hv::session {

using FilterLoader =
    std::function<Result<filter::SessionFilter>(const QString& systemFile, const store::UserRecord&)>;

enum class LoginOutcome {
    LoggedOn,
    NoSuchUser,    // the window stays; the name box takes the focus
    WrongPassword, // the window stays; the password box is emptied
    Refused,       // the window stays
    EndProgram,    // its message has been shown
};

// The texts the login shows.
namespace LoginText {
QString alreadyLoggedOn();
QString mailFileDamaged();
QString filesFileDamaged();
QString tempFolderFailed();
QString noProxyServer();
} // namespace LoginText

// The logon of one user, step by step, on the files of a program folder.
class Login {
public:
    Login(Session& session, PlainMessages& plain, dialogs::MessageBox& messages,
          platform::Registry& internetSettings, FilterLoader loadFilter,
          std::function<QDateTime()> now);

    LoginOutcome LoginUser(const QString& name, const QString& password);

    // Exposed for tests: the steps that stand on their own.
    LoginOutcome CheckUserFiles();
    bool CreateTempFolder();
    void ReadProxySettings();

private:
    Session& s_;
    PlainMessages& plain_;
    dialogs::MessageBox& messages_;
    platform::Registry& internet_;
    FilterLoader loadFilter_;
    std::function<QDateTime()> now_;
};

} // namespace hv::session
