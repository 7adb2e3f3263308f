#include <gtest/gtest.h>

#include "platform/ui/Dump.hpp"

using namespace platform;

TEST(Dump, ElementsModifiersAndChildrenInOrder) {
    const Color accent(Color::RGBColorSpace::sRGB, 1, 0.42, 0.21, 1);
    const bool showsTarget = false;
    View view =
        VStack(HorizontalAlignment::leading, 12,
               {
                   Text(std::string("00:45"))
                       .font(Font::system(28, Font::Weight::bold, Font::Design::rounded))
                       .monospacedDigit(),
                   If(showsTarget, [] { return Text(std::string("8 reps")); }),
                   HStack(VerticalAlignment::center, std::nullopt,
                          {Image(Image::SystemName{"arrow.down.circle.fill"}).foregroundStyle(Color::white()),
                           Spacer()}),
                   Text(LocalizedStringKey("Skip rest"))
                       .font(Font::caption().weight(Font::Weight::semibold))
                       .frame(FlexibleFrame{.maxWidth = infinity})
                       .padding(Edge::vertical, 8)
                       .background(accent.opacity(0.2), {10, RoundedCornerStyle::continuous}),
               })
            .padding();
    EXPECT_EQ(dumpTree(view), R"(VStack(alignment: leading, spacing: 12)
  .padding()
  Text(verbatim: "00:45")
    .font(system(size: 28, weight: bold, design: rounded))
    .monospacedDigit()
  HStack(alignment: center)
    Image(systemName: "arrow.down.circle.fill")
      .foregroundStyle(white)
    Spacer()
  Text(localized: "Skip rest", key: "Skip rest")
    .font(caption, weight: semibold)
    .frame(maxWidth: infinity, alignment: center)
    .padding(vertical, 8)
    .background(Color(sRGB, red: 1, green: 0.42, blue: 0.21, opacity: 1).opacity(0.2), in: RoundedRectangle(cornerRadius: 10, style: continuous))
)");
}

TEST(Dump, ModifierOrderIsKept) {
    const Text text(std::string("x"));
    const auto first =
        dumpTree(text.padding().background(Color::black(), {4, RoundedCornerStyle::continuous}));
    const auto second =
        dumpTree(text.background(Color::black(), {4, RoundedCornerStyle::continuous}).padding());
    EXPECT_NE(first, second);
    EXPECT_LT(first.find(".padding()"), first.find(".background("));
    EXPECT_GT(second.find(".padding()"), second.find(".background("));
}

TEST(Dump, TextsAreQuotedWithJsonEscapes) {
    EXPECT_EQ(dumpTree(Text(std::string("a\"b\\c\n\x01"))), "Text(verbatim: \"a\\\"b\\\\c\\n\\u0001\")\n");
    EXPECT_EQ(dumpTree(Text(LocalizedStringKey::interpolated({42, "%"}))),
              "Text(localized: \"42%\", key: \"%lld%%\")\n");
}

// A reader's content exists only for the size layout gives it: before layout the
// dump says so and shows none; after, it shows that size and the content built for it.
TEST(Dump, AGeometryReaderShowsTheSizeAndContentLayoutGaveIt) {
    const auto fill = [](double width) {
        return RoundedRectangle(4, RoundedCornerStyle::continuous)
            .frame(FixedFrame{.width = width, .height = 6});
    };
    View bar = GeometryReader([&](const GeometryProxy& proxy) {
                   return fill(proxy.size.width * 0.62);
               }).frame(FixedFrame{.height = 6});
    EXPECT_EQ(dumpTree(bar), "GeometryReader(proxy: before layout)\n  .frame(height: 6)\n");

    // The same bar twice, laid out at two widths: each takes its own answer, in tree order.
    View both = VStack(HorizontalAlignment::leading, 0, {bar, bar});
    const Node* reader = unwrap(bar).element;
    LaidOutReaders readers;
    readers.add(reader, {332, 6}, fill(205.84));
    readers.add(reader, {100, 6}, fill(62));
    EXPECT_EQ(dumpTree(both, DumpOptions{.laidOut = &readers}), R"(VStack(alignment: leading, spacing: 0)
  GeometryReader(proxy: 332x6)
    .frame(height: 6)
    RoundedRectangle(cornerRadius: 4, style: continuous)
      .frame(width: 205.84, height: 6)
  GeometryReader(proxy: 100x6)
    .frame(height: 6)
    RoundedRectangle(cornerRadius: 4, style: continuous)
      .frame(width: 62, height: 6)
)");
}

// Region contents are indented line by line; a text whose last line has no line break
// ends (a loop on it once never did) and gets one.
TEST(Dump, IndentedPrefixesEveryLineAndEndsTheLast) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"a\n", "  a\n"},
        {"a", "  a\n"},
        {"a\nb", "  a\n  b\n"},
        {"a\n\nb\n", "  a\n  \n  b\n"},
        {"\n", "  \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indented(c.text, "  "), c.expected) << c.text;
}
