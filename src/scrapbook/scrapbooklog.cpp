/*
 * Defines the Qt logging category lcScrapbook with the name halvoran.scrapbook.
 */
#include "scrapbook/scrapbooklog.h"

Q_LOGGING_CATEGORY(lcScrapbook, "halvoran.scrapbook")
