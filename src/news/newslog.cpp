#include "news/newslog.h"

namespace hv::news {
Q_LOGGING_CATEGORY(lcNews, "halvoran.news", QtInfoMsg)
} // namespace hv::news
