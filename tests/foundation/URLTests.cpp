#include <gtest/gtest.h>

#include "platform/foundation/URL.hpp"

using platform::URL;

TEST(URLTest, ParsesURIReferencesOnly) {
    for (const char* good :
         {"programs://workout", "https://example.com/a/b?c=d&e=%20#f", "/relative/path", "mailto:a@b.c"}) {
        auto url = URL::fromString(good);
        ASSERT_TRUE(url) << good;
        EXPECT_EQ(url->absoluteString, good);
    }
    for (std::string_view bad :
         {"", "a b", "programs://work out", "%zz", "100%", "http://[::1", "\xc3\xa4", "programs://workout\n"})
        EXPECT_FALSE(URL::fromString(bad)) << '"' << bad << '"';
    EXPECT_FALSE(URL::fromString(std::string_view("programs://a\0b", 14)));
}
