#include "run/read_failure_text.h"

#include "run/number_scan.h"

#include <algorithm>
#include <cstdint>

namespace tarvex {

namespace {

// Bytes of the failing text, and of the word on each side of it, that a
// message quotes at most.
constexpr std::size_t kShownBytes = 20;
// Bytes of a UTF-16 word listed in hexadecimal, or of binary data quoted, at
// most.
constexpr std::size_t kListedBytes = 8;

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsControl(unsigned char c) { return (c < 0x20 && !IsWhitespace(static_cast<char>(c))) || c == 0x7F; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

std::string_view WithoutSign(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return text;
}

// The length of the valid UTF-8 sequence of a character beyond ASCII at
// text's start, with the character in codePoint; 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::uint32_t& codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text.front());
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (codePoint < least || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return 0;
    return length;
}

void AppendHexByte(std::string& out, unsigned char c)
{
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
}

// What the bytes around the failure are, judged from a sample of them.
enum class Encoding { Text, Utf16, Utf32, Binary };

Encoding EncodingOf(const ReadFailureSite& site)
{
    const std::string_view sample = site.following.empty() ? std::string_view(site.word) : site.following;
    using namespace std::string_view_literals;
    if (StartsWith(sample, "\xFF\xFE\0\0"sv) || StartsWith(sample, "\0\0\xFE\xFF"sv))
        return Encoding::Utf32;
    if (StartsWith(sample, "\xFF\xFE") || StartsWith(sample, "\xFE\xFF"))
        return Encoding::Utf16;
    std::size_t zeros = 0;
    std::size_t zeroPairs = 0;
    std::size_t controls = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(sample[i]);
        if (c == 0) {
            ++zeros;
            if (i > 0 && sample[i - 1] == '\0')
                ++zeroPairs;
        } else if (IsControl(c)) {
            ++controls;
        }
    }
    // UTF-16 text of ASCII characters: every other byte is zero, and zeros
    // never come two in a row.
    if (sample.size() >= 4 && zeros * 3 >= sample.size() && zeroPairs == 0 && controls == 0)
        return Encoding::Utf16;
    if (zeros > 0 || (controls > 0 && controls * 10 >= sample.size()))
        return Encoding::Binary;
    return Encoding::Text;
}

// A number written with a decimal comma: an optional sign, digits, one comma
// with at least one digit after it, an optional exponent.
bool IsDecimalCommaNumber(std::string_view text)
{
    text = WithoutSign(text);
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
        return false;
    std::size_t i = 0;
    while (i < text.size() && IsAsciiDigit(text[i]))
        ++i;
    if (i != comma)
        return false;
    ++i;
    const std::size_t fraction = i;
    while (i < text.size() && IsAsciiDigit(text[i]))
        ++i;
    if (i == fraction)
        return false; // "1," ends a number that a comma separates from the next
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponent = i;
        while (i < text.size() && IsAsciiDigit(text[i]))
            ++i;
        if (i == exponent)
            return false;
    }
    return i == text.size();
}

// Whether the word is the only one on its line, as far as the bytes tell.
bool AloneOnLine(const ReadFailureSite& site)
{
    if (!site.startsLine)
        return false;
    const std::string_view rest = std::string_view(site.following).substr(std::min(site.word.size(), site.following.size()));
    for (const char c : rest) {
        if (c == '\n')
            return true;
        if (!IsWhitespace(c))
            return false;
    }
    return true;
}

// A hint at the likely cause of text that is not a number: as an error
// message says it, and as a question where the text follows a number read
// (a warning's), or null where that is no question worth asking.
struct Hint {
    const char* statement;
    const char* question;
};

constexpr Hint kUtf16{"the file is UTF-16 text; save the file as UTF-8 or ASCII text", nullptr};
constexpr Hint kUtf32{"the file is UTF-32 text; save the file as UTF-8 or ASCII text", nullptr};
constexpr Hint kBinary{"the file holds binary data, not text", "binary data?"};
constexpr Hint kNotUtf8{"the file is not UTF-8 text; save the file as UTF-8 or ASCII text", "text that is not UTF-8?"};
constexpr Hint kNonBreakingSpace{"a non-breaking space does not separate numbers as a plain space does",
                                 "a non-breaking space?"};
constexpr Hint kUnicodeSpace{"a Unicode space does not separate numbers as a plain space does", "a Unicode space?"};
constexpr Hint kNonAscii{"numbers are written in ASCII characters alone (digits, + or -, the point and e)",
                         "a character beyond ASCII?"};
constexpr Hint kWrittenNonFinite{"Tarvex writes infinities so, but does not read them",
                                 "an infinity or NaN as Tarvex writes them?"};
constexpr Hint kInfinityWord{"the words inf and nan are not read as numbers", nullptr};
constexpr Hint kHexadecimal{"numbers are read in decimal only", "a hexadecimal number?"};
constexpr Hint kFortranExponent{"the exponent is written with e or E, not D", "an exponent written with D?"};
constexpr Hint kComment{"the file holds numbers alone, without comment or header lines", nullptr};
constexpr Hint kSeparatorsAndComma{"numbers are separated by whitespace and the decimal separator is the point",
                                   "commas between numbers, or a decimal comma?"};
constexpr Hint kSeparators{"numbers are separated by whitespace", "commas between numbers?"};
constexpr Hint kDecimalComma{"the decimal separator is the point", "a decimal comma?"};

// The hint for commas and semicolons in a word, or null when it holds none.
// "1,5" alone on its line may be a number with a decimal comma or two
// numbers with a comma between them: both are said.
const Hint* SeparatorHint(std::string_view word, bool aloneOnLine)
{
    if (word.find_first_of(",;") == std::string_view::npos)
        return nullptr;
    bool separators = word.find(';') != std::string_view::npos;
    bool decimalComma = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(word.find(';', start), word.size());
        const std::string_view part = word.substr(start, end - start);
        if (IsDecimalCommaNumber(part)) {
            decimalComma = true;
            separators = separators || aloneOnLine;
        }
        else if (part.find(',') != std::string_view::npos)
            separators = true;
        if (end == word.size())
            break;
        start = end + 1;
    }
    if (separators && decimalComma)
        return &kSeparatorsAndComma;
    return separators ? &kSeparators : &kDecimalComma;
}

// The texts the solution file holds for infinities and NaNs.
bool IsWrittenNonFinite(std::string_view word)
{
    word = WithoutSign(word);
    for (const std::string_view form : {"1.#INF", "1.#IND", "1.#QNAN", "1.#SNAN"})
        if (StartsWith(word, form))
            return true;
    return false;
}

bool IsInfinityOrNanWord(std::string_view word)
{
    std::string lower;
    for (const char c : WithoutSign(word))
        lower += Lower(c);
    return lower == "inf" || lower == "infinity" || lower == "nan" || StartsWith(lower, "nan(");
}

// A number with the exponent letter of Fortran's double precision, 1.5D+03.
bool HasFortranExponent(std::string_view word)
{
    word = WithoutSign(word);
    std::size_t i = 0;
    bool digit = false;
    for (; i < word.size() && (IsAsciiDigit(word[i]) || word[i] == '.'); ++i)
        digit = digit || IsAsciiDigit(word[i]);
    if (!digit || i == word.size() || (word[i] != 'd' && word[i] != 'D'))
        return false;
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    const std::size_t exponent = i;
    while (i < word.size() && IsAsciiDigit(word[i]))
        ++i;
    return i != exponent && i == word.size();
}

bool IsHexadecimal(std::string_view word)
{
    word = WithoutSign(word);
    return word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
}

// The hint for characters beyond ASCII in a word, or null when it has none.
const Hint* NonAsciiHint(std::string_view word)
{
    bool other = false;
    for (std::size_t i = 0; i < word.size();) {
        if (static_cast<unsigned char>(word[i]) < 0x80) {
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = Utf8Length(word.substr(i), codePoint);
        if (length == 0)
            return &kNotUtf8;
        if (codePoint == 0xA0 || codePoint == 0x2007 || codePoint == 0x202F)
            return &kNonBreakingSpace;
        if ((codePoint >= 0x2000 && codePoint <= 0x200B) || codePoint == 0x205F || codePoint == 0x3000 ||
            codePoint == 0xFEFF)
            return &kUnicodeSpace;
        other = true;
        i += length;
    }
    return other ? &kNonAscii : nullptr;
}

// The hint that fits the word, or null.
const Hint* HintFor(const ReadFailureSite& site, Encoding encoding)
{
    if (encoding == Encoding::Utf16)
        return &kUtf16;
    if (encoding == Encoding::Utf32)
        return &kUtf32;
    if (encoding == Encoding::Binary)
        return &kBinary;
    const std::string_view word = site.word;
    if (word.empty())
        return nullptr;
    if (const Hint* hint = NonAsciiHint(word))
        return hint;
    if (IsWrittenNonFinite(word))
        return &kWrittenNonFinite;
    if (IsInfinityOrNanWord(word))
        return &kInfinityWord;
    if (IsHexadecimal(word))
        return &kHexadecimal;
    if (HasFortranExponent(word))
        return &kFortranExponent;
    if (!site.wordCutBefore && (word.front() == '#' || word.front() == '%' || word.front() == '!' ||
                                StartsWith(word, "//")))
        return &kComment;
    if (const Hint* hint = SeparatorHint(word, AloneOnLine(site)))
        return hint;
    if (site.firstRead && !site.wordCutBefore && IsAsciiLetter(word.front()))
        return &kComment;
    return nullptr;
}

std::string Quoted(std::string_view bytes, bool cutBefore, bool cutAfter)
{
    return std::string("\"") + (cutBefore ? "..." : "") + ShowBytes(bytes) + (cutAfter ? "..." : "") + "\"";
}

} // namespace

std::string ShowBytes(std::string_view bytes)
{
    std::string shown;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = c >= 0x80 ? Utf8Length(bytes.substr(i), codePoint) : 0;
        if (length == 0) {
            shown += "\\x";
            AppendHexByte(shown, c);
            ++i;
            continue;
        }
        shown += "<U+";
        std::string digits;
        for (std::uint32_t v = codePoint; v != 0 || digits.size() < 4; v >>= 4)
            digits.insert(digits.begin(), kHexDigits[v & 0xF]);
        shown += digits + ">";
        i += length;
    }
    return shown;
}

std::string DescribeFailedText(const ReadFailureSite& site)
{
    const Encoding encoding = EncodingOf(site);
    const std::string_view word = site.word;
    std::string text;
    if (encoding == Encoding::Utf16 || encoding == Encoding::Utf32) {
        // The characters without their zero bytes, and the bytes themselves.
        std::string characters;
        std::string_view rest = word;
        if (StartsWith(rest, "\xFF\xFE") || StartsWith(rest, "\xFE\xFF"))
            rest.remove_prefix(2);
        else if (StartsWith(rest, std::string_view("\0\0\xFE\xFF", 4)))
            rest.remove_prefix(4);
        for (const char c : rest)
            if (c != '\0')
                characters += c;
        text = Quoted(characters, site.wordCutBefore, site.wordCutAfter) + " (the bytes ";
        for (std::size_t i = 0; i < word.size() && i < kListedBytes; ++i) {
            if (i > 0)
                text += ' ';
            AppendHexByte(text, static_cast<unsigned char>(word[i]));
        }
        text += word.size() > kListedBytes || site.wordCutAfter ? " ...)" : ")";
    } else {
        const std::size_t shownBytes = encoding == Encoding::Binary ? kListedBytes : kShownBytes;
        const std::size_t start = std::min(site.readStart, word.size());
        const std::string_view failed = word.substr(start, shownBytes);
        text = Quoted(failed, false, failed.size() < word.size() - start || site.wordCutAfter);
        if (start > 0 || site.wordCutBefore) {
            const std::size_t first = start > shownBytes ? start - shownBytes : 0;
            const std::size_t last = std::min(word.size(), start + shownBytes);
            text += " in the word " + Quoted(word.substr(first, last - first), site.wordCutBefore || first > 0,
                                             site.wordCutAfter || last < word.size());
        }
    }
    if (const Hint* hint = HintFor(site, encoding))
        text += std::string("; ") + hint->statement;
    return text;
}

std::string LeftoverQuestion(const ReadFailureSite& site)
{
    const Hint* hint = HintFor(site, EncodingOf(site));
    return hint && hint->question ? hint->question : "";
}

} // namespace tarvex
