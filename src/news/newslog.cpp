#include "news/newslog.h"

namespace hv::news {
Q_LOGGING_CATEGORY(lcNews, "halvoran.news")
} // namespace hv::news
