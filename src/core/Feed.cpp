#include "core/Feed.h"

// Feed is a plain record; everything it has is inline in the header.
template std::shared_ptr<Feed> copyFeed<Feed>(const Feed&);
