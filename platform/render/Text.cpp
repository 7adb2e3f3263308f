// The project's font set, pinned, and the text measurer built on it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
// After fontconfig.h and FreeType's own header, which it builds on.
#include <fontconfig/fcfreetype.h>
#include <pango/pangofc-fontmap.h>
#include <unicode/uchar.h>

#include "platform/foundation/Locale.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/detail/Clusters.hpp"
#include "platform/render/detail/FontFingerprint.hpp"
#include "platform/render/detail/Text.hpp"

namespace platform::render {

namespace {

struct FontFile {
    const char* path;
    const char* package;
};

constexpr const char* inter = "/usr/share/fonts/opentype/inter/";
constexpr const char* noto = "/usr/share/fonts/truetype/noto/";
constexpr const char* notoCjk = "/usr/share/fonts/opentype/noto/";

// The pinned fonts, in the order a character is looked up: a text takes its
// design's face first (Inter for the system design, Quicksand before it for the
// rounded one) and then, for every character that face lacks, the first family
// below that has it. Only these files are known to fontconfig: no system
// configuration, no other font, so no machine's own fonts can step in.
//
//   script                                   family              package
//   Latin, Cyrillic, Greek, Vietnamese        Inter               fonts-inter
//     (Inter Display from 20 points up)
//   emoji (before any face that has them in black and white)
//                                             Noto Color Emoji    fonts-noto-color-emoji
//   the rest of Latin, Cyrillic and Greek     Noto Sans           fonts-noto-core
//   Arabic (ar, fa, ur)                       Noto Sans Arabic    fonts-noto-core
//   Hebrew                                    Noto Sans Hebrew    fonts-noto-core
//   Devanagari (hi, mr)                       Noto Sans Devanagari fonts-noto-core
//   Bengali                                   Noto Sans Bengali   fonts-noto-core
//   Tamil                                     Noto Sans Tamil     fonts-noto-core
//   Thai                                      Noto Sans Thai      fonts-noto-core
//   Myanmar                                   Noto Sans Myanmar   fonts-noto-core
//   Han, kana, Hangul (ja, zh, ko)            Noto Sans CJK JP    fonts-noto-cjk
//     (SC for zh_CN and zh-Hans, TC for zh_TW and zh-Hant, HK for zh_HK, KR for ko)
//
// No black-and-white symbol face is pinned: those have most emoji too, and the
// text engine would take them for an emoji that defaults to text presentation
// ("🏋", even followed by U+FE0F). Han characters take the forms of the render's
// locale: the CJK file holds one face per writing tradition (hanFaces below),
// and the locale's face stands in the list where Noto Sans CJK JP stands; in
// Chinese, Japanese and Korean locales texts are tagged with the locale's
// language, so the face's own regional forms are used. A character none of them has is drawn as a box showing
// its code point, and reported.
struct FallbackFamily {
    const char* family;
    const char* package;
    std::vector<std::string> files;
};

const std::vector<FallbackFamily>& fallbackFamilies() {
    static const std::vector<FallbackFamily> families = [] {
        auto notoPair = [](const char* stem) {
            return std::vector<std::string>{std::string(noto) + stem + "-Regular.ttf",
                                            std::string(noto) + stem + "-Bold.ttf"};
        };
        return std::vector<FallbackFamily>{
            {"Inter",
             "fonts-inter",
             {std::string(inter) + "Inter-Regular.otf", std::string(inter) + "Inter-Medium.otf",
              std::string(inter) + "Inter-SemiBold.otf", std::string(inter) + "Inter-Bold.otf"}},
            {"Noto Color Emoji", "fonts-noto-color-emoji", {std::string(noto) + "NotoColorEmoji.ttf"}},
            {"Noto Sans", "fonts-noto-core", notoPair("NotoSans")},
            {"Noto Sans Arabic", "fonts-noto-core", notoPair("NotoSansArabic")},
            {"Noto Sans Hebrew", "fonts-noto-core", notoPair("NotoSansHebrew")},
            {"Noto Sans Devanagari", "fonts-noto-core", notoPair("NotoSansDevanagari")},
            {"Noto Sans Bengali", "fonts-noto-core", notoPair("NotoSansBengali")},
            {"Noto Sans Tamil", "fonts-noto-core", notoPair("NotoSansTamil")},
            {"Noto Sans Thai", "fonts-noto-core", notoPair("NotoSansThai")},
            {"Noto Sans Myanmar", "fonts-noto-core", notoPair("NotoSansMyanmar")},
            {"Noto Sans CJK JP",
             "fonts-noto-cjk",
             {std::string(notoCjk) + "NotoSansCJK-Regular.ttc",
              std::string(notoCjk) + "NotoSansCJK-Bold.ttc"}},
        };
    }();
    return families;
}

// The rounded design's own faces, looked up before the fallbacks, and the display
// cut of the system design, which takes over from Inter at displaySize points as
// the platform switches its own font's cuts there.
constexpr FontFile designFiles[] = {
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf", "fonts-quicksand"},
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Medium.ttf", "fonts-quicksand"},
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf", "fonts-quicksand"},
    {"/usr/share/fonts/opentype/inter/InterDisplay-Regular.otf", "fonts-inter"},
    {"/usr/share/fonts/opentype/inter/InterDisplay-Medium.otf", "fonts-inter"},
    {"/usr/share/fonts/opentype/inter/InterDisplay-SemiBold.otf", "fonts-inter"},
    {"/usr/share/fonts/opentype/inter/InterDisplay-Bold.otf", "fonts-inter"},
};
constexpr double displaySize = 20;
// The symbols' artwork lives in a font map of its own: its glyphs sit at private
// code points that a text must never borrow.
constexpr FontFile symbolFile = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
    "fonts-material-design-icons-iconfont"};

// The family whose files are the CJK collections.
bool isHanFamily(const FallbackFamily& f) {
    return std::string_view(f.family) == "Noto Sans CJK JP";
}

// The texts' fonts in lookup order, with or without the CJK collections.
std::vector<FontFile> textFontFiles(bool withHan = true) {
    std::vector<FontFile> files(std::begin(designFiles), std::end(designFiles));
    for (const FallbackFamily& f : fallbackFamilies())
        if (withHan || !isHanFamily(f))
            for (const std::string& path : f.files)
                files.push_back({path.c_str(), f.package});
    return files;
}

// The faces of the CJK file, one per writing tradition: the same Han code point
// has different forms in Japanese, Simplified and Traditional Chinese, Hong Kong
// and Korean.
struct HanFace {
    const char* family;
};
constexpr HanFace hanFaces[] = {
    {"Noto Sans CJK JP"}, // every other locale, Japanese included
    {"Noto Sans CJK SC"}, {"Noto Sans CJK TC"}, {"Noto Sans CJK HK"}, {"Noto Sans CJK KR"},
};

// What a render in `identifier` ("zh_Hant_TW", "ja_JP") tags its texts with.
struct TextLanguage {
    size_t hanFace = 0; // into hanFaces
    std::string tag;    // "zh-tw", "ja"; "en" for the languages whose shaping a tag would change
};

TextLanguage textLanguage(std::string_view identifier) {
    auto subtag = [&identifier](size_t index) {
        std::string_view rest = identifier;
        for (size_t i = 0; i < index && !rest.empty(); ++i) {
            const size_t cut = rest.find_first_of("_-");
            rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        }
        return rest.substr(0, rest.find_first_of("_-@."));
    };
    const std::string_view language = subtag(0);
    if (language == "zh") {
        // A script subtag decides; without one the region does, Simplified by default.
        const std::string_view second = subtag(1);
        const std::string_view region = second.size() == 4 ? subtag(2) : second;
        const bool hongKong = region == "HK" || region == "MO";
        if (second == "Hans" || (second != "Hant" && region != "TW" && !hongKong))
            return {1, "zh-cn"};
        return hongKong ? TextLanguage{3, "zh-hk"} : TextLanguage{2, "zh-tw"};
    }
    if (language == "ko")
        return {4, "ko"};
    if (language == "ja")
        return {0, "ja"};
    // Other languages are shaped as before, and Han characters in them keep the
    // Japanese forms.
    return {0, "en"};
}

// "Inter, Noto Sans, ...": the fallback order as a family list, with the Han
// face of the locale.
std::string fallbackList(size_t hanFace) {
    std::string list;
    for (const FallbackFamily& f : fallbackFamilies())
        list += (list.empty() ? "" : ", ") + std::string(std::string_view(f.family) == hanFaces[0].family
                                                             ? hanFaces[hanFace].family
                                                             : f.family);
    return list;
}

const std::string& familyList(const layout::ResolvedFont& font, size_t hanFace) {
    static const auto lists = [] {
        std::array<std::array<std::string, std::size(hanFaces)>, 3> made;
        for (size_t i = 0; i < std::size(hanFaces); ++i) {
            made[0][i] = fallbackList(i);
            made[1][i] = "Quicksand, " + fallbackList(i);
            made[2][i] = "Inter Display, " + fallbackList(i);
        }
        return made;
    }();
    // The display cut has no tabular figures, and padding its digits leaves the
    // kerning between a digit and a colon: equal-width digits keep the text cut.
    const bool display = font.size >= displaySize && !font.monospacedDigit;
    const size_t design = font.design == Font::Design::rounded ? 1 : display ? 2 : 0;
    return lists[design][std::min(hanFace, std::size(hanFaces) - 1)];
}
constexpr const char* emojiFamily = "Noto Color Emoji";

// The family list without the colour font, for an emoji asked to show as text.
std::string textFamilyList(const layout::ResolvedFont& font, size_t hanFace) {
    std::string list = familyList(font, hanFace);
    const std::string colour = std::string(emojiFamily) + ", ";
    if (const size_t at = list.find(colour); at != std::string::npos)
        list.erase(at, colour.size());
    return list;
}
constexpr const char* symbolFamily = "Material Icons";
constexpr double maxTextHeight = 1000;
constexpr size_t maxTextBytes = 4096;

// The configuration: no directories (the files are added one by one), no cache
// written anywhere, and two rules: the text engine asks for the family "emoji"
// for every run its emoji segmentation finds, which is the colour font (without
// the rule the first face that has a character of the run would draw it: a joined
// "♀" from Inter, and the sequence falls apart); and a font that only has bitmaps
// (the colour emoji) is scaled to the size asked for rather than drawn at the size
// of its bitmaps.
constexpr const char* fontsConf = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>emoji</family>
    <prefer><family>Noto Color Emoji</family></prefer>
  </alias>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="pixelsizefixupfactor" mode="assign">
      <divide><name target="pattern">pixelsize</name><name target="font">pixelsize</name></divide>
    </edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="matrix" mode="assign">
      <times>
        <name>matrix</name>
        <matrix><name>pixelsizefixupfactor</name><double>0</double><double>0</double><name>pixelsizefixupfactor</name></matrix>
      </times>
    </edit>
    <edit name="size" mode="assign"><divide><name>size</name><name>pixelsizefixupfactor</name></divide></edit>
  </match>
</fontconfig>
)";

// The fonts as fontconfig knows them: read once for the whole process (reading
// every file is what costs), and only looked up afterwards, which fontconfig
// allows from any thread.
//
// The CJK collections hold twenty faces, and opening them is most of what starting
// costs, while most runs never show a character only they have: the texts start
// without them, and a thread takes them in with its first text that needs them
// (needsHanFaces), from a configuration that has every text font.
struct FontConfigs {
    std::optional<RenderError> error;
    FcConfig* texts = nullptr;    // without the CJK collections
    FcConfig* hanTexts = nullptr; // with them; its faces are opened by hanFontConfig()
    FcConfig* symbols = nullptr;
    FcCharSet* han = nullptr;   // the characters of the CJK faces
    FcCharSet* plain = nullptr; // those of every fallback face listed before them, but the emoji's
    FcCharSet* emoji = nullptr; // those of the colour emoji
};

void applySettings(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("en"));
}

// What fc-cache wrote about the fonts of a folder. Reading a font file for its
// description is most of what starting costs (the two CJK collections, 20 faces,
// take 60 ms of it); the system's font cache holds the very descriptions reading
// gives, ready to map, and fontconfig takes a folder's cache only while it is as
// new as the folder. A file the cache does not describe is read as before.
class SystemFontCache {
  public:
    SystemFontCache() : reader_(FcConfigCreate()) {
        static constexpr char conf[] = "<fontconfig><cachedir>/var/cache/fontconfig</cachedir></fontconfig>";
        if (reader_ &&
            !FcConfigParseAndLoadFromMemory(reader_, reinterpret_cast<const FcChar8*>(conf), FcFalse)) {
            FcConfigDestroy(reader_);
            reader_ = nullptr;
        }
    }
    ~SystemFontCache() {
        for (auto& [dir, set] : folders_)
            if (set)
                FcFontSetDestroy(set);
        if (reader_)
            FcConfigDestroy(reader_);
    }
    SystemFontCache(const SystemFontCache&) = delete;
    SystemFontCache& operator=(const SystemFontCache&) = delete;

    // The faces of `path` in the order reading the file gives them; none when the
    // cache does not describe it.
    std::vector<FcPattern*> faces(const std::string& path) {
        std::vector<FcPattern*> found;
        if (!reader_)
            return found;
        const std::string dir = std::filesystem::path(path).parent_path().string();
        auto [at, added] = folders_.try_emplace(dir, nullptr);
        if (added) {
            if (FcCache* cache =
                    FcDirCacheLoad(reinterpret_cast<const FcChar8*>(dir.c_str()), reader_, nullptr)) {
                // The set holds the cache mapped for as long as a face of it is used.
                at->second = FcCacheCopySet(cache);
                FcDirCacheUnload(cache);
            }
        }
        if (const FcFontSet* set = at->second)
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
                    path == reinterpret_cast<const char*>(file))
                    found.push_back(set->fonts[i]);
            }
        return found;
    }

  private:
    FcConfig* reader_;
    std::map<std::string, FcFontSet*> folders_;
};

// Every face of a configuration carries a FreeType face of its own, opened once and kept
// for the life of the process. Left to open the files itself, cairo keeps at most ten
// faces open and closes one no thread has locked to open another; it decides that
// without the other face's lock, so a thread that has just taken that face (cairo's SVG
// writer walking a font's characters, for one) goes on reading a closed face. A face
// cairo is handed is never closed by it. Called once for each configuration, before any
// thread uses it; a face two configurations share is opened once.
bool giveEveryFaceItsOwnFreeTypeFace(FcConfig* config) {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    static std::map<std::pair<std::string, int>, FT_Face> opened; // kept: cairo reads them until exit
    static std::mutex openedLock;
    const std::lock_guard<std::mutex> hold(openedLock);
    FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
    if (!library || !set)
        return false;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            return false;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        auto [at, added] = opened.try_emplace({reinterpret_cast<const char*>(file), index}, nullptr);
        if (added && FT_New_Face(library, reinterpret_cast<const char*>(file), index, &at->second) != 0) {
            at->second = nullptr;
            return false;
        }
        if (!at->second)
            return false;
        FcPattern* withFace = FcPatternDuplicate(set->fonts[i]);
        if (!withFace || !FcPatternAddFTFace(withFace, FC_FT_FACE, at->second)) {
            if (withFace)
                FcPatternDestroy(withFace);
            return false;
        }
        FcPatternDestroy(set->fonts[i]);
        set->fonts[i] = withFace;
    }
    return true;
}

// A configuration that sees `files` and no other font, with their faces opened or
// (`openFaces` false) only described. Fails naming the file that is missing and the
// Debian package that brings it.
Result<FcConfig*, RenderError> newFontConfig(const std::vector<FontFile>& files, SystemFontCache& cache,
                                             bool openFaces = true) {
    for (const FontFile& f : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(f.path, ec))
            return Failure{RenderError{RenderError::Kind::fonts,
                                       std::string("font file '") + f.path + "' is missing (Debian package " +
                                           f.package + "; tools/setup.sh installs it)"}};
    }
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(fontsConf), FcTrue)) {
        FcConfigDestroy(config);
        return Failure{
            RenderError{RenderError::Kind::fonts, "the generated font configuration does not parse"}};
    }
    for (const FontFile& f : files) {
        // The configuration's set of fonts comes into being with its first file, so
        // that one is always read; the rest join the same set in the same order.
        FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
        const std::vector<FcPattern*> described = set ? cache.faces(f.path) : std::vector<FcPattern*>{};
        for (FcPattern* face : described) {
            FcPatternReference(face);
            if (!FcFontSetAdd(set, face))
                FcPatternDestroy(face);
        }
        if (described.empty() && !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.path))) {
            FcConfigDestroy(config);
            return Failure{RenderError{RenderError::Kind::fonts,
                                       std::string("font file '") + f.path + "' cannot be read as a font"}};
        }
    }
    if (openFaces && !giveEveryFaceItsOwnFreeTypeFace(config)) {
        FcConfigDestroy(config);
        return Failure{RenderError{RenderError::Kind::fonts, "FreeType cannot open the configured fonts"}};
    }
    return config;
}

// Every character the faces of `files` in `config` have.
FcCharSet* charactersOf(FcConfig* config, const std::vector<std::string>& files) {
    FcCharSet* all = FcCharSetCreate();
    const FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        FcCharSet* characters = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            std::find(files.begin(), files.end(), reinterpret_cast<const char*>(file)) != files.end() &&
            FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch)
            FcCharSetMerge(all, characters, nullptr);
    }
    return all;
}

const FontConfigs& fontConfigs() {
    static FontConfigs configs;
    static std::once_flag once;
    std::call_once(once, [] {
        // The font matcher's default languages would come from the environment's
        // locale, and one it cannot read is a warning on standard error: every text
        // names its own language, so the environment has no say.
        ::setenv("FC_LANG", "en", 1);
        SystemFontCache cache;
        auto symbols = newFontConfig({symbolFile}, cache);
        if (!symbols) {
            configs.error = symbols.error();
            return;
        }
        auto texts = newFontConfig(textFontFiles(false), cache);
        auto hanTexts = texts ? newFontConfig(textFontFiles(), cache, false) : texts;
        if (!texts || !hanTexts) {
            FcConfigDestroy(*symbols);
            if (texts)
                FcConfigDestroy(*texts);
            configs.error = hanTexts.error();
            return;
        }
        configs.symbols = *symbols;
        configs.texts = *texts;
        configs.hanTexts = *hanTexts;
        std::vector<std::string> han, plain, emoji;
        for (const FallbackFamily& f : fallbackFamilies())
            for (const std::string& path : f.files)
                (isHanFamily(f)                              ? han
                 : f.family == std::string_view(emojiFamily) ? emoji
                                                             : plain)
                    .push_back(path);
        configs.han = charactersOf(configs.hanTexts, han);
        configs.plain = charactersOf(configs.hanTexts, plain);
        configs.emoji = charactersOf(configs.hanTexts, emoji);
        // The texts' configuration is the current one too, so that nothing in the
        // process falls back on the system's configuration.
        FcConfigSetCurrent(configs.texts);
    });
    return configs;
}

// The configuration with the CJK collections, its faces opened on the first call;
// null when they cannot be.
FcConfig* hanFontConfig() {
    static FcConfig* config = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        const FontConfigs& configs = fontConfigs();
        if (!configs.error && giveEveryFaceItsOwnFreeTypeFace(configs.hanTexts))
            config = configs.hanTexts;
    });
    return config;
}

PangoFontMap* newFontMap(FcConfig* config) {
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
    return map;
}

int pangoWeight(Font::Weight weight) {
    switch (weight) {
    case Font::Weight::regular:
        return PANGO_WEIGHT_NORMAL;
    case Font::Weight::medium:
        return PANGO_WEIGHT_MEDIUM;
    case Font::Weight::semibold:
        return PANGO_WEIGHT_SEMIBOLD;
    case Font::Weight::bold:
        return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

// Past a few thousand characters a text is wider and taller than any canvas
// whatever it is offered; the rest could never show and would only cost time.
std::string_view visiblePart(std::string_view text) {
    if (text.size() <= maxTextBytes)
        return text;
    size_t cut = maxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return text.substr(0, cut);
}

// Lengths and sizes within what the text engine's integers hold: a NaN or an
// absurd value from a view must not reach them.
double sane(double points, double fallback, double highest) {
    return std::isfinite(points) ? std::clamp(points, 0.0, highest) : fallback;
}

int pangoUnits(double points) {
    return static_cast<int>(std::lround(sane(points, 0, 100'000) * PANGO_SCALE));
}

constexpr gunichar zeroWidthJoiner = 0x200D;
constexpr gunichar textSelector = 0xFE0E;
constexpr gunichar emojiSelector = 0xFE0F;
constexpr gunichar keycap = 0x20E3;

bool has(gunichar c, UProperty property) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), property);
}

// One emoji sequence: bytes [begin, end) of its text, shown as an emoji or, with
// the text selector, as text.
struct EmojiSequence {
    size_t begin = 0;
    size_t end = 0;
    bool text = false;
};

// The emoji sequences of `text`, by the grammar of Unicode's emoji data (UTS #51,
// "possible emoji"): a pair of regional indicators, or an emoji with a skin-tone
// modifier, a variation selector, a keycap or a tag sequence, joined to more of
// them by zero-width joiners. Each is drawn as one glyph of the colour font; one
// with the text selector (U+FE0E) is text, and drawn by a face in black and white.
// An emoji that defaults to text on its own ("©", a digit) is neither: it takes
// the first face that has it, as any character does.
std::vector<EmojiSequence> emojiSequences(std::string_view text) {
    std::vector<EmojiSequence> found;
    const char* const start = text.data();
    const char* const end = start + text.size();
    const char* p = start;
    auto peek = [&end](const char* at) { return at < end ? g_utf8_get_char(at) : gunichar{0}; };
    // One element from `at`: how far it reaches and whether it asks for emoji
    // presentation. Returns `at` when no element starts there.
    auto element = [&](const char* at, bool& emoji) -> const char* {
        const gunichar c = peek(at);
        const char* next = at < end ? g_utf8_next_char(at) : at;
        if (has(c, UCHAR_REGIONAL_INDICATOR) && has(peek(next), UCHAR_REGIONAL_INDICATOR)) {
            emoji = true;
            return g_utf8_next_char(next);
        }
        if (at >= end || !has(c, UCHAR_EMOJI))
            return at;
        const gunichar after = peek(next);
        if (has(after, UCHAR_EMOJI_MODIFIER)) {
            emoji = true;
            return g_utf8_next_char(next);
        }
        if (after == emojiSelector) {
            emoji = true;
            next = g_utf8_next_char(next);
            return peek(next) == keycap ? g_utf8_next_char(next) : next;
        }
        if (after == textSelector) {
            emoji = false;
            return g_utf8_next_char(next);
        }
        if (after == keycap) { // a keycap without its selector
            emoji = true;
            return g_utf8_next_char(next);
        }
        if (after >= 0xE0020 && after <= 0xE007E) { // a tag sequence: a subdivision's flag
            const char* q = next;
            while (q < end && peek(q) >= 0xE0020 && peek(q) <= 0xE007E)
                q = g_utf8_next_char(q);
            if (peek(q) == 0xE007F) {
                emoji = true;
                return g_utf8_next_char(q);
            }
        }
        emoji = has(c, UCHAR_EMOJI_PRESENTATION);
        return next;
    };
    while (p < end) {
        bool emoji = false;
        const char* reach = element(p, emoji);
        if (reach == p) {
            p = g_utf8_next_char(p);
            continue;
        }
        while (peek(reach) == zeroWidthJoiner) {
            bool joinedEmoji = false;
            const char* afterJoiner = g_utf8_next_char(reach);
            const char* joined = element(afterJoiner, joinedEmoji);
            if (joined == afterJoiner)
                break;
            emoji = true; // a joined sequence is an emoji whatever its parts
            reach = joined;
        }
        if (emoji || peek(g_utf8_prev_char(reach)) == textSelector)
            found.push_back({static_cast<size_t>(p - start), static_cast<size_t>(reach - start), !emoji});
        p = reach;
    }
    return found;
}

// Whether the text engine may take a character of `text` (with its emoji `sequences`)
// from a CJK face: one they have that no face listed before them has. The faces are
// looked up in list order, and the CJK ones come last, so a text without such a
// character is drawn the same by the faces without them. Where the colour emoji is
// not listed (a sequence shown as text), or is the only one (a run the text engine
// takes for emoji), a character counts only if the faces that remain have it.
bool needsHanFaces(std::string_view text, const std::vector<EmojiSequence>& sequences) {
    const FontConfigs& configs = fontConfigs();
    if (configs.error)
        return false;
    for (const char *p = text.data(), *end = p + text.size(); p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (!FcCharSetHasChar(configs.han, c))
            continue;
        const auto at = static_cast<size_t>(p - text.data());
        const bool asText = std::any_of(sequences.begin(), sequences.end(), [at](const EmojiSequence& e) {
            return e.text && at >= e.begin && at < e.end;
        });
        const bool plain = FcCharSetHasChar(configs.plain, c) != FcFalse;
        const bool emoji = FcCharSetHasChar(configs.emoji, c) != FcFalse;
        const bool mayBeEmoji = has(c, UCHAR_EMOJI) || has(c, UCHAR_EMOJI_COMPONENT) ||
                                has(c, UCHAR_EXTENDED_PICTOGRAPHIC) || (c >= 0xFE00 && c <= 0xFE0F);
        if (mayBeEmoji ? !(emoji && (plain || !asText)) : !(plain || (emoji && !asText)))
            return true;
    }
    return false;
}

// The characters drawn as replacement boxes because no pinned font has them, and
// those of an emoji sequence the colour font has no single glyph for, which is
// drawn as its parts side by side.
std::vector<char32_t> missingGlyphs(PangoLayout* l) {
    std::vector<char32_t> missing;
    auto add = [&missing](char32_t c) {
        if (std::find(missing.begin(), missing.end(), c) == missing.end())
            missing.push_back(c);
    };
    const std::string_view text = pango_layout_get_text(l);
    const std::vector<EmojiSequence> sequences = emojiSequences(text);
    if (pango_layout_get_unknown_glyphs_count(l) == 0 && sequences.empty())
        return missing;
    std::vector<int> inked(sequences.size(), 0); // glyphs with an advance, per sequence
    PangoLayoutIter* iter = pango_layout_get_iter(l);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (!run)
            continue;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& info = run->glyphs->glyphs[i];
            const size_t at =
                static_cast<size_t>(run->item->offset) + static_cast<size_t>(run->glyphs->log_clusters[i]);
            for (size_t k = 0; k < sequences.size(); ++k)
                if (at >= sequences[k].begin && at < sequences[k].end && info.geometry.width > 0)
                    ++inked[k];
            const PangoGlyph g = info.glyph;
            if (!(g & PANGO_GLYPH_UNKNOWN_FLAG) || g == PANGO_GLYPH_INVALID_INPUT)
                continue;
            add(g & ~PANGO_GLYPH_UNKNOWN_FLAG);
        }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    for (size_t k = 0; k < sequences.size(); ++k) {
        if (inked[k] <= 1 || sequences[k].text)
            continue;
        const char* end = text.data() + sequences[k].end;
        for (const char* p = text.data() + sequences[k].begin; p < end; p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            if (c != zeroWidthJoiner && c != emojiSelector)
                add(c);
        }
    }
    return missing;
}

// What an ellipsized text still shows: the text up to where its last line was
// cut, then "…". A text cut at its line limit holds just that; where the text engine
// cut it, the ellipsis replaces the end of the last line, so its run is the one
// that starts furthest into the text.
std::string shownText(PangoLayout* l, bool cutShort) {
    const std::string_view text = pango_layout_get_text(l);
    if (cutShort) {
        std::string shown(text);
        for (size_t at; (at = shown.find("\u2060")) != std::string::npos;)
            shown.erase(at, 3); // the joiners around padded digits
        return shown;
    }
    const int lines = pango_layout_get_line_count(l);
    PangoLayoutLine* last = pango_layout_get_line_readonly(l, lines - 1);
    if (!last)
        return std::string(text);
    int cut = last->start_index + last->length;
    for (GSList* r = last->runs; r; r = r->next) {
        const auto* run = static_cast<PangoLayoutRun*>(r->data);
        if (run->item->offset >= last->start_index && run->item->offset < cut &&
            run->item->offset + run->item->length == last->start_index + last->length)
            cut = run->item->offset;
    }
    std::string shown(text.substr(0, static_cast<size_t>(std::clamp(cut, 0, static_cast<int>(text.size())))));
    for (size_t at; (at = shown.find("\u2060")) != std::string::npos;)
        shown.erase(at, 3); // the joiners around padded digits
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    return shown + "\u2026";
}

class PangoTextMeasurer : public layout::TextMeasurer {
  public:
    // The locale of the texts measured next: it picks their Han forms and language tag.
    void setLocale(const std::string& identifier) {
        if (identifier != locale_) {
            locale_ = identifier;
            language_ = textLanguage(identifier);
        }
    }

    layout::TextMeasurement measure(std::string_view text, const layout::ResolvedFont& font,
                                    std::optional<int> lineLimit, double width) override {
        // Every render measures the same labels again: remember the answers.
        std::string& key = key_; // reused, so that a hit allocates nothing
        key.clear();
        auto append = [&key](const auto& value) {
            key.append(reinterpret_cast<const char*>(&value), sizeof value);
        };
        append(font.size);
        append(font.weight);
        append(font.design);
        append(font.monospacedDigit);
        append(lineLimit.value_or(0));
        append(width);
        append(language_.hanFace);
        key.append(language_.tag);
        key += '\0';
        key.append(visiblePart(text));
        if (auto found = cache_.find(key); found != cache_.end())
            return found->second;

        bool cut = false;
        PangoLayout* l =
            detail::newTextLayout(detail::sharedContext(), text, font, lineLimit, width, locale_, &cut);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        layout::TextMeasurement m;
        // Lines stack at the line box of the text's font, whichever faces drew them.
        m.size = {static_cast<double>(logical.width) / PANGO_SCALE,
                  pango_layout_get_line_count(l) * layout::lineMetrics(font).height()};
        m.truncated = cut || pango_layout_is_ellipsized(l);
        if (m.truncated)
            m.shown = shownText(l, cut);
        m.missingGlyphs = missingGlyphs(l);
        g_object_unref(l);

        if (cacheBytes_ + key.size() > cacheLimit) {
            cache_.clear();
            cacheBytes_ = 0;
        }
        cacheBytes_ += key.size();
        cache_.emplace(key, m);
        return m;
    }

  private:
    std::string locale_;
    TextLanguage language_ = textLanguage("");
    std::string key_;
    static constexpr size_t cacheLimit = size_t{256} * 1024; // bytes of keys
    size_t cacheBytes_ = 0;
    std::unordered_map<std::string, layout::TextMeasurement> cache_;
};

// A font map and its caches answer one thread at a time, so every thread that
// renders has its own, built on its first text and kept for the next ones: the
// fonts are opened once per thread, never per render.
struct ThreadFonts {
    PangoFontMap* fontMap = nullptr;
    PangoFontMap* symbolFontMap = nullptr;
    PangoContext* context = nullptr;
    PangoTextMeasurer measurer;
    std::map<std::tuple<double, Font::Weight, Font::Design>, std::array<int, 10>> digitWidths;
    bool hanFaces = false; // whether fontMap has the CJK collections yet

    // Gives the texts' font map the CJK collections, for good: every context made on it
    // sees them from its next layout on. Without them (their faces would not open) a
    // character only they have is drawn as a box, and reported.
    void takeHanFaces() {
        if (hanFaces)
            return;
        hanFaces = true;
        if (FcConfig* config = hanFontConfig())
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
    }

    explicit ThreadFonts(const FontConfigs& configs)
        : fontMap(newFontMap(configs.texts)), symbolFontMap(newFontMap(configs.symbols)),
          context(pango_font_map_create_context(fontMap)) {
        applySettings(context);
    }
    ThreadFonts(const ThreadFonts&) = delete;
    ThreadFonts& operator=(const ThreadFonts&) = delete;
    ~ThreadFonts() {
        g_object_unref(context);
        g_object_unref(symbolFontMap);
        g_object_unref(fontMap);
    }
};

// This thread's fonts; null when the fonts did not load.
ThreadFonts* threadFonts() {
    const FontConfigs& configs = fontConfigs();
    if (configs.error)
        return nullptr;
    thread_local ThreadFonts fonts(configs);
    return &fonts;
}

} // namespace

namespace detail {

PangoContext* sharedContext() {
    ThreadFonts* fonts = threadFonts();
    return fonts ? fonts->context : nullptr;
}

namespace {

PangoFontDescription* newFontDescription(const layout::ResolvedFont& font, size_t hanFace) {
    PangoFontDescription* d = pango_font_description_from_string(familyList(font, hanFace).c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(pangoWeight(font.weight)));
    pango_font_description_set_absolute_size(d, std::max(1.0, sane(font.size, 17, 1000)) * PANGO_SCALE);
    return d;
}

// Every character that ends a line, as the platform counts them: LF, VT, FF, CR
// (CRLF is one break), NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool isLineBreak(gunichar c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Under a limit of one line a break is a space: the text stays on one line at
// its natural width and is cut with "…" like any other long text.
std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char(p);
        const char* next = g_utf8_next_char(p);
        if (isLineBreak(c)) {
            if (c == 0x0D && next < end && *next == '\n')
                ++next;
            out += ' ';
        } else {
            out.append(p, next);
        }
        p = next;
    }
    return out;
}

// Advance widths of the ten digits, in pango units, for one font with tabular
// figures asked for. A face without them (the rounded one) has digits of
// different widths; each is then padded to the widest.
std::array<int, 10> digitWidths(PangoContext* context, const layout::ResolvedFont& font) {
    auto& cache = threadFonts()->digitWidths;
    const auto key = std::make_tuple(font.size, font.weight, font.design);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    std::array<int, 10> widths{};
    PangoLayout* l = pango_layout_new(context);
    PangoFontDescription* d = newFontDescription(font, 0); // digits never come from a Han face
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    for (int digit = 0; digit < 10; ++digit) {
        const char c = static_cast<char>('0' + digit);
        pango_layout_set_text(l, &c, 1);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        widths[static_cast<size_t>(digit)] = logical.width;
    }
    g_object_unref(l);
    if (cache.size() > 256)
        cache.clear();
    cache.emplace(key, widths);
    return widths;
}

constexpr std::string_view wordJoiner = "\u2060";

// Pads each digit narrower than the widest with letter spacing. The text engine
// takes half of that spacing back from the first and last character of a line,
// and only after breaking it into lines, so the text is wrapped in word joiners
// (invisible, and never padded) to keep every digit away from the ends.
void padDigits(PangoContext* context, std::string& text, PangoAttrList* attrs,
               const layout::ResolvedFont& font) {
    const std::array<int, 10> widths = digitWidths(context, font);
    const int widest = *std::max_element(widths.begin(), widths.end());
    bool padded = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            continue;
        const int gap = widest - widths[static_cast<size_t>(text[i] - '0')];
        if (gap <= 0)
            continue;
        PangoAttribute* a = pango_attr_letter_spacing_new(gap);
        a->start_index = static_cast<guint>(i + wordJoiner.size());
        a->end_index = static_cast<guint>(i + 1 + wordJoiner.size());
        pango_attr_list_insert(attrs, a);
        padded = true;
    }
    if (padded)
        text = std::string(wordJoiner) + text + std::string(wordJoiner);
}

} // namespace

namespace {

constexpr std::string_view ellipsis = "\u2026";

// A text past its line limit, cut where the platform cuts it: after the last whole character
// (never inside a cluster or a conjunct) that leaves room for "…", with the spaces before the
// cut dropped so that the "…" joins the last character kept, whichever way the text runs.
// `l` holds `text` laid out at its width without a limit; it is given the cut text.
void truncate(PangoLayout* l, const std::string& text, int lineLimit, int width) {
    const std::vector<size_t> boundaries = clusterBoundaries(text);
    // The search ends where the line after the limit ends: lines broken between words leave
    // room that a cut inside the next word fills.
    PangoLayoutLine* next = pango_layout_get_line_readonly(l, lineLimit);
    const size_t reach = next ? static_cast<size_t>(next->start_index + next->length) : text.size();
    // The attributes of what is kept: none reaches into the "…" (a digit's padding would part it
    // from the text).
    PangoAttrList* const whole = pango_attr_list_ref(pango_layout_get_attributes(l));
    std::string candidate;
    auto shorten = [&](size_t keep) {
        size_t end = keep == 0 ? 0 : boundaries[keep - 1];
        while (end > 0) {
            const char* previous = g_utf8_find_prev_char(text.data(), text.data() + end);
            if (!previous || !g_unichar_isspace(g_utf8_get_char(previous)))
                break;
            end = static_cast<size_t>(previous - text.data());
        }
        candidate.assign(text, 0, end);
        candidate += ellipsis;
        PangoAttrList* kept = pango_attr_list_new();
        GSList* attributes = pango_attr_list_get_attributes(whole);
        for (GSList* a = attributes; a; a = a->next) {
            auto* attribute = static_cast<PangoAttribute*>(a->data);
            if (attribute->end_index != PANGO_ATTR_INDEX_TO_TEXT_END) {
                if (attribute->start_index >= end) {
                    pango_attribute_destroy(attribute);
                    continue;
                }
                attribute->end_index = std::min(attribute->end_index, static_cast<guint>(end));
            }
            pango_attr_list_insert(kept, attribute); // takes it
        }
        g_slist_free(attributes);
        pango_layout_set_text(l, candidate.data(), static_cast<int>(candidate.size()));
        pango_layout_set_attributes(l, kept);
        pango_attr_list_unref(kept);
    };
    auto fits = [&](size_t keep) {
        shorten(keep);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        return pango_layout_get_line_count(l) <= lineLimit && logical.width <= width;
    };
    // The most clusters that fit: none at least, never all of them.
    size_t low = 0;
    size_t high = static_cast<size_t>(std::upper_bound(boundaries.begin(), boundaries.end(), reach) -
                                      boundaries.begin());
    high = std::min(high, boundaries.empty() ? 0 : boundaries.size() - 1);
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    shorten(low);
    pango_attr_list_unref(whole);
}

// As much of `text` as decides its first lines up to the one after `lineLimit`, set on `l`
// (which holds all of it, at its width): a prefix that fills two lines past the limit breaks
// those lines where the whole text would, and the cut never reaches past them. A long text
// is laid out a piece at a time, each twice the last, so a name of a hundred thousand
// characters costs a few lines of shaping, not thousands.
std::string enoughToFill(PangoLayout* l, const std::string& text, int lineLimit) {
    const size_t first = size_t{512} * static_cast<size_t>(lineLimit + 2);
    if (text.size() <= first)
        return text;
    const std::vector<size_t> boundaries = clusterBoundaries(text);
    for (size_t take = first; take < text.size(); take *= 2) {
        // The last cluster boundary within `take`: a cluster is never split.
        const auto end = std::upper_bound(boundaries.begin(), boundaries.end(), take);
        if (end == boundaries.begin())
            continue;
        const size_t cut = *(end - 1);
        pango_layout_set_text(l, text.data(), static_cast<int>(cut));
        if (pango_layout_get_line_count(l) >= lineLimit + 2)
            return text.substr(0, cut);
    }
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    return text;
}

} // namespace

PangoLayout* newTextLayout(PangoContext* context, std::string_view text, const layout::ResolvedFont& font,
                           std::optional<int> lineLimit, double width, const std::string& locale,
                           bool* truncated) {
    if (truncated)
        *truncated = false;
    text = visiblePart(text);
    std::string valid;
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        valid.assign(text);
    } else {
        // Records arrive as valid UTF-8; anything else shows its bad bytes as U+FFFD.
        gchar* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        valid = made;
        g_free(made);
    }
    if (lineLimit == 1) {
        valid = withoutLineBreaks(valid);
    } else {
        // The text engine ends lines at the others but draws NEL as a missing glyph.
        for (size_t at = valid.find("\xC2\x85"); at != std::string::npos; at = valid.find("\xC2\x85", at))
            valid.replace(at, 2, "\n");
    }
    const TextLanguage language = textLanguage(locale);
    PangoAttrList* attrs = pango_attr_list_new();
    // A word broken across lines is broken, not hyphenated.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    pango_attr_list_insert(attrs, pango_attr_language_new(pango_language_from_string(language.tag.c_str())));
    if (font.monospacedDigit) {
        pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
        padDigits(context, valid, attrs, font);
    }
    const std::vector<EmojiSequence> sequences = emojiSequences(valid);
    if (ThreadFonts* fonts = threadFonts();
        fonts && !fonts->hanFaces && (needsHanFaces(valid, sequences) || needsHanFaces(ellipsis, {})))
        fonts->takeHanFaces();
    for (const EmojiSequence& e : sequences) {
        PangoAttribute* a =
            pango_attr_family_new(e.text ? textFamilyList(font, language.hanFace).c_str() : emojiFamily);
        a->start_index = static_cast<guint>(e.begin);
        a->end_index = static_cast<guint>(e.end);
        pango_attr_list_insert(attrs, a);
    }
    PangoLayout* l = pango_layout_new(context);
    pango_layout_set_text(l, valid.data(), static_cast<int>(valid.size()));
    PangoFontDescription* d = newFontDescription(font, language.hanFace);
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    if (std::isfinite(width)) {
        pango_layout_set_width(l, pangoUnits(std::max(0.0, width)));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        if (lineLimit && *lineLimit > 0) {
            const std::string laidOut = enoughToFill(l, valid, *lineLimit);
            if (pango_layout_get_line_count(l) > *lineLimit) {
                truncate(l, laidOut, *lineLimit, pangoUnits(std::max(0.0, width)));
                if (truncated)
                    *truncated = true;
            }
        } else {
            pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
            // No canvas is taller than a few hundred points: wrapping stops well past
            // that, so a text of a hundred thousand characters squeezed into a
            // narrow column costs a few lines, not a hundred thousand.
            pango_layout_set_height(l, pangoUnits(maxTextHeight));
        }
    }
    return l;
}

namespace {

// Calls `visit` with each line of `l`, the baseline the line box of `font` gives it
// (from the layout's top) and how far that is below the baseline pango chose.
void forEachLine(PangoLayout* l, const layout::ResolvedFont& font,
                 const std::function<void(PangoLayoutIter*, double baseline, double shift)>& visit) {
    const layout::LineMetrics metrics = layout::lineMetrics(font);
    PangoLayoutIter* iter = pango_layout_get_iter(l);
    int index = 0;
    do {
        const double baseline = metrics.ascent + index * metrics.height();
        visit(iter, baseline,
              baseline - static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE);
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

} // namespace

void showText(cairo_t* cr, PangoLayout* l, const layout::ResolvedFont& font, double x, double y) {
    forEachLine(l, font, [cr, x, y](PangoLayoutIter* iter, double baseline, double) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        cairo_move_to(cr, x + static_cast<double>(logical.x) / PANGO_SCALE, y + baseline);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
    });
}

layout::Rect textInk(PangoLayout* l, const layout::ResolvedFont& font, double x, double y) {
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    double left = unbounded, top = unbounded, right = -unbounded, bottom = -unbounded;
    forEachLine(l, font, [&](PangoLayoutIter* iter, double, double shift) {
        PangoRectangle ink;
        pango_layout_iter_get_line_extents(iter, &ink, nullptr);
        if (ink.width <= 0 || ink.height <= 0)
            return;
        left = std::min(left, static_cast<double>(ink.x) / PANGO_SCALE);
        right = std::max(right, static_cast<double>(ink.x + ink.width) / PANGO_SCALE);
        top = std::min(top, static_cast<double>(ink.y) / PANGO_SCALE + shift);
        bottom = std::max(bottom, static_cast<double>(ink.y + ink.height) / PANGO_SCALE + shift);
    });
    if (!(left < right))
        return {x, y, 0, 0};
    return {x + left, y + top, right - left, bottom - top};
}

void setLineDirection(PangoContext* context, PangoLayout* l, bool rightToLeft) {
    // One line fills its frame: it is drawn as it was measured.
    if (pango_layout_get_line_count(l) <= 1)
        return;
    const char* text = pango_layout_get_text(l);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS // the first strong character's direction, as auto-dir finds it
        PangoDirection own = pango_find_base_dir(text, -1);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (own != PANGO_DIRECTION_LTR && own != PANGO_DIRECTION_RTL)
        own = rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
    pango_context_set_base_dir(context, own);
    pango_layout_context_changed(l);
    pango_layout_set_auto_dir(l, FALSE); // else the alignment flips with each paragraph's direction
    pango_layout_set_alignment(l, rightToLeft ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
}

PangoLayout* newSymbolLayout(PangoContext* context, char32_t codePoint, double side) {
    char utf8[8] = {};
    const int n = g_unichar_to_utf8(static_cast<gunichar>(codePoint), utf8);
    PangoLayout* l = pango_layout_new(context);
    pango_layout_set_text(l, utf8, n);
    PangoFontDescription* d = pango_font_description_from_string(symbolFamily);
    pango_font_description_set_absolute_size(d, std::max(1.0, sane(side, 1, 1000)) * PANGO_SCALE);
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    return l;
}

PangoContext* newDrawingContext(cairo_t* cr, bool symbols) {
    ThreadFonts* fonts = threadFonts();
    if (!fonts)
        return nullptr;
    PangoContext* context = pango_font_map_create_context(symbols ? fonts->symbolFontMap : fonts->fontMap);
    applySettings(context);
    pango_cairo_update_context(cr, context);
    // Texts are laid out in points, as they were measured, and cairo draws the glyphs at
    // the surface's scale: without hinting or rounded positions the glyphs land where they
    // would at that scale, and the fonts the measuring loaded serve the drawing (a font
    // per size and scale costs fontconfig a sort of the fonts, on two threads of its own).
    pango_context_set_matrix(context, nullptr);
    return context;
}

} // namespace detail

Status<RenderError> loadFonts() {
    const FontConfigs& configs = fontConfigs();
    if (configs.error)
        return Failure{*configs.error};
    return {};
}

std::vector<PixelSource> pinnedFontFiles() {
    std::vector<FontFile> files = textFontFiles();
    files.push_back(symbolFile);
    std::vector<PixelSource> sources;
    for (const FontFile& file : files) {
        const std::string fingerprint = detail::fontFingerprint(file.path);
        sources.push_back({std::filesystem::path(file.path).filename().string(),
                           fingerprint.empty() ? "unreadable" : fingerprint});
    }
    return sources;
}

std::optional<std::string> pinnedFontFileHash(std::string_view fileName) {
    std::vector<FontFile> files = textFontFiles();
    files.push_back(symbolFile);
    for (const FontFile& file : files)
        if (std::filesystem::path(file.path).filename() == fileName) {
            const std::string hash = detail::wholeFileHash(file.path);
            return hash.empty() ? "unreadable" : hash;
        }
    return std::nullopt;
}

std::vector<std::string> fontFamilies() {
    std::vector<std::string> names;
    ThreadFonts* fonts = threadFonts();
    if (!fonts)
        return names;
    fonts->takeHanFaces();
    for (PangoFontMap* map : {fonts->fontMap, fonts->symbolFontMap}) {
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(map, &families, &count);
        for (int i = 0; i < count; ++i)
            names.emplace_back(pango_font_family_get_name(families[i]));
        g_free(families);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

layout::TextMeasurer* textMeasurer() {
    ThreadFonts* fonts = threadFonts();
    return fonts ? &fonts->measurer : nullptr;
}

Result<layout::CanvasLayout, RenderError> layoutCanvas(const layout::CanvasContent& content,
                                                       const RenderEnvironment& environment) {
    ThreadFonts* fonts = threadFonts();
    if (!fonts)
        return Failure{loadFonts().error()};
    fonts->measurer.setLocale(environment.locale.identifier());
    return layout::layoutCanvas(content, environment, fonts->measurer);
}

} // namespace platform::render
