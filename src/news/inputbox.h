#pragma once

#include <QString>

#include <optional>

namespace hv::news {

// The input box the news windows ask names and numbers with; none when cancelled. Windows
// receive one, so tests can script the answers.
class InputBox {
public:
    virtual ~InputBox() = default;
    virtual std::optional<QString> ask(const QString& prompt, const QString& title,
                                       const QString& initial) = 0;
};

} // namespace hv::news
