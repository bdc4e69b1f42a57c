#pragma once

#include <QLoggingCategory>

namespace hv::news {
Q_DECLARE_LOGGING_CATEGORY(lcNews)
} // namespace hv::news
