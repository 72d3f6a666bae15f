#include "run/npy_format.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace tarvex {

namespace {

constexpr std::string_view kMagic = "\x93NUMPY";

// What the header says.
struct NpyHeaderFields {
    std::string descr;
    bool fortranOrder = false;
    std::vector<std::uint64_t> shape;
};

// A reader of the header's dict literal, the few forms NumPy writes: quoted
// strings, True and False, and tuples of integers.
class HeaderText {
public:
    explicit HeaderText(std::string_view text) : m_text(text) {}

    // The fields, or none (problem says what is wrong).
    std::optional<NpyHeaderFields> Fields(std::string& problem)
    {
        NpyHeaderFields fields;
        bool descr = false;
        bool order = false;
        bool shape = false;
        if (!Take('{'))
            return Fail(problem, "does not start with {");
        while (!Take('}')) {
            std::string key;
            if (!String(key) || !Take(':'))
                return Fail(problem, "holds something other than a key and its value");
            if (key == "descr") {
                if (At('[') || At('('))
                    return Fail(problem, "describes records of several fields (a structured dtype)");
                if (!String(fields.descr))
                    return Fail(problem, "has a descr that is not a string");
                descr = true;
            } else if (key == "fortran_order") {
                if (Word("True"))
                    fields.fortranOrder = true;
                else if (!Word("False"))
                    return Fail(problem, "has a fortran_order that is neither True nor False");
                order = true;
            } else if (key == "shape") {
                if (!Shape(fields.shape))
                    return Fail(problem, "has a shape that is not a tuple of integers");
                shape = true;
            } else {
                return Fail(problem, "has the unknown key '" + key + "'");
            }
            if (!Take(',') && !At('}'))
                return Fail(problem, "lacks a comma between its entries");
        }
        if (!descr || !order || !shape)
            return Fail(problem, "lacks descr, fortran_order or shape");
        return fields;
    }

private:
    static std::optional<NpyHeaderFields> Fail(std::string& problem, const std::string& what)
    {
        problem = what;
        return std::nullopt;
    }

    void Skip()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
    }
    bool At(char c)
    {
        Skip();
        return m_at < m_text.size() && m_text[m_at] == c;
    }
    bool Take(char c)
    {
        if (!At(c))
            return false;
        ++m_at;
        return true;
    }
    bool Word(std::string_view word)
    {
        Skip();
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }
    bool String(std::string& value)
    {
        Skip();
        if (m_at >= m_text.size() || (m_text[m_at] != '\'' && m_text[m_at] != '"'))
            return false;
        const char quote = m_text[m_at];
        const std::size_t end = m_text.find(quote, m_at + 1);
        if (end == std::string_view::npos)
            return false;
        value.assign(m_text.substr(m_at + 1, end - m_at - 1));
        m_at = end + 1;
        return true;
    }
    bool Shape(std::vector<std::uint64_t>& shape)
    {
        if (!Take('('))
            return false;
        while (!Take(')')) {
            Skip();
            std::uint64_t extent = 0;
            const char* first = m_text.data() + m_at;
            const std::from_chars_result r = std::from_chars(first, m_text.data() + m_text.size(), extent);
            if (r.ec != std::errc())
                return false;
            m_at += static_cast<std::size_t>(r.ptr - first);
            Word("L"); // Python 2's long integers
            shape.push_back(extent);
            if (!Take(',') && !At(')'))
                return false;
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// The kinds of element taken, by their dtype character and size.
enum class Element { Float64, Float32, Float16, Signed, Unsigned, Boolean };

// NumPy's name of a dtype, for messages: "complex128", "str".
std::string DtypeName(char kind, std::size_t size)
{
    const std::string bits = std::to_string(size * 8);
    switch (kind) {
    case 'b': return "bool";
    case 'c': return "complex" + bits;
    case 'f': return "float" + bits;
    case 'i': return "int" + bits;
    case 'u': return "uint" + bits;
    case 'U': return "str";
    case 'S':
    case 'a': return "bytes";
    case 'O': return "object";
    case 'M': return "datetime64";
    case 'm': return "timedelta64";
    case 'V': return "void";
    default: return std::string("kind '") + kind + "'";
    }
}

double HalfToDouble(std::uint16_t half)
{
    const bool negative = (half & 0x8000u) != 0;
    const int exponent = (half >> 10) & 0x1F;
    const std::uint64_t fraction = half & 0x3FFu;
    if (exponent == 0x1F) {
        // Infinity, or a NaN keeping its payload (and so whether it is
        // signalling), as NumPy widens it.
        const std::uint64_t bits =
            (negative ? std::uint64_t{1} << 63 : 0) | (std::uint64_t{0x7FF} << 52) | (fraction << 42);
        return std::bit_cast<double>(bits);
    }
    // Every float16 is exact in double.
    const double magnitude = exponent == 0 ? std::ldexp(static_cast<double>(fraction), -24)
                                           : std::ldexp(static_cast<double>(fraction + 1024), exponent - 25);
    return negative ? -magnitude : magnitude;
}

template <typename T>
T Load(const char* bytes, bool swap)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, bytes, sizeof(T));
    if (swap)
        std::reverse(raw, raw + sizeof(T));
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

template <typename Signed, typename Unsigned>
double LoadInteger(const char* bytes, bool swap, bool isSigned)
{
    return isSigned ? static_cast<double>(Load<Signed>(bytes, swap)) : static_cast<double>(Load<Unsigned>(bytes, swap));
}

// The element at bytes as a double.
double Convert(const char* bytes, Element element, std::size_t size, bool swap)
{
    switch (element) {
    case Element::Float64: return Load<double>(bytes, swap);
    case Element::Float32: return static_cast<double>(Load<float>(bytes, swap));
    case Element::Float16: return HalfToDouble(Load<std::uint16_t>(bytes, swap));
    case Element::Boolean: return *bytes != 0 ? 1.0 : 0.0;
    case Element::Signed:
    case Element::Unsigned: {
        const bool isSigned = element == Element::Signed;
        switch (size) {
        case 1: return LoadInteger<std::int8_t, std::uint8_t>(bytes, swap, isSigned);
        case 2: return LoadInteger<std::int16_t, std::uint16_t>(bytes, swap, isSigned);
        case 4: return LoadInteger<std::int32_t, std::uint32_t>(bytes, swap, isSigned);
        default: return LoadInteger<std::int64_t, std::uint64_t>(bytes, swap, isSigned);
        }
    }
    }
    return 0.0;
}

std::string ShapeText(const std::vector<std::uint64_t>& shape)
{
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i)
        text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

// What the header tells of the elements.
struct NpyLayout {
    Element element = Element::Float64;
    char kind = 'f';      // the dtype's kind character
    std::size_t size = 8; // bytes of an element
    bool swap = false;    // stored in the other byte order than this processor's
    bool reorder = false; // a Fortran-ordered matrix: stored column by column
    std::vector<std::uint64_t> shape;
    std::uint64_t count = 0;
    std::uint64_t dataStart = 0;
    std::uint64_t dataSize = 0;
};

// The layout of the .npy file whose bytes start with bytes (the header at
// least), or none with the reason in problem.
std::optional<NpyLayout> Layout(std::string_view bytes, std::string& problem)
{
    const auto Refusal = [&problem](std::string reason) -> std::optional<NpyLayout> {
        problem = std::move(reason);
        return std::nullopt;
    };
    const std::string_view npy = "is a NumPy .npy file ";
    if (bytes.size() < 10)
        return Refusal(std::string(npy) + "cut short in its header");
    const unsigned major = static_cast<unsigned char>(bytes[6]);
    if (major < 1 || major > 3)
        return Refusal(std::string(npy) + "of format version " + std::to_string(major) +
                       ", which Tarvex does not know (it reads versions 1 to 3)");
    std::uint64_t headerLength = 0;
    std::size_t dataStart = 0;
    if (major == 1) {
        headerLength =
            static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned>(static_cast<unsigned char>(bytes[9])) << 8);
        dataStart = 10;
    } else {
        if (bytes.size() < 12)
            return Refusal(std::string(npy) + "cut short in its header");
        for (int i = 3; i >= 0; --i)
            headerLength = (headerLength << 8) | static_cast<unsigned char>(bytes[8 + static_cast<std::size_t>(i)]);
        dataStart = 12;
    }
    if (bytes.size() - dataStart < headerLength)
        return Refusal(std::string(npy) + "cut short in its header");
    std::string headerProblem;
    const std::optional<NpyHeaderFields> fields =
        HeaderText(bytes.substr(dataStart, static_cast<std::size_t>(headerLength))).Fields(headerProblem);
    if (!fields)
        return Refusal(std::string(npy) + "whose header cannot be read: it " + headerProblem);
    dataStart += static_cast<std::size_t>(headerLength);

    // The dtype: byte order, kind, size.
    const std::string& descr = fields->descr;
    if (descr.size() < 2 || (descr[0] != '<' && descr[0] != '>' && descr[0] != '|' && descr[0] != '='))
        return Refusal(std::string(npy) + "of dtype '" + descr + "', which Tarvex does not know");
    const char order = descr[0];
    const char kind = descr[1];
    std::size_t size = 0;
    const std::from_chars_result sized = std::from_chars(descr.data() + 2, descr.data() + descr.size(), size);
    if (sized.ec != std::errc())
        size = 0;
    const bool plainSize = sized.ec == std::errc() && sized.ptr == descr.data() + descr.size();
    std::optional<Element> element;
    if (plainSize && kind == 'f' && size == 8)
        element = Element::Float64;
    else if (plainSize && kind == 'f' && size == 4)
        element = Element::Float32;
    else if (plainSize && kind == 'f' && size == 2)
        element = Element::Float16;
    else if (plainSize && kind == 'i' && (size == 1 || size == 2 || size == 4 || size == 8))
        element = Element::Signed;
    else if (plainSize && kind == 'u' && (size == 1 || size == 2 || size == 4 || size == 8))
        element = Element::Unsigned;
    else if (plainSize && kind == 'b' && size == 1)
        element = Element::Boolean;
    if (!element) {
        const std::string name = DtypeName(kind, size);
        std::string why = "which are not taken";
        if (kind == 'c')
            why = "which are not taken: Tarvex solves real systems";
        else if (kind == 'f')
            why = "which are not taken: converting them to float64 would round them";
        return Refusal(std::string(npy) + "of " + name + " elements (dtype '" + descr + "'), " + why +
                       "; it takes float64, float32, float16, integers and booleans");
    }
    const bool bigEndian = order == '>' || (order == '=' && std::endian::native == std::endian::big);
    const bool swap = size > 1 && order != '|' && bigEndian != (std::endian::native == std::endian::big);

    // The shape: 0, 1 or 2 dimensions.
    const std::vector<std::uint64_t>& shape = fields->shape;
    if (shape.size() > 2)
        return Refusal(std::string(npy) + "of shape " + ShapeText(shape) + ", " + std::to_string(shape.size()) +
                       " dimensions; Tarvex takes arrays of 1 or 2");
    std::uint64_t count = 1;
    for (const std::uint64_t extent : shape) {
        if (extent != 0 && count > std::numeric_limits<std::uint64_t>::max() / 8 / size / extent)
            return Refusal(std::string(npy) + "of shape " + ShapeText(shape) + ", too large to be held");
        count *= extent;
    }
    NpyLayout layout;
    layout.element = *element;
    layout.kind = kind;
    layout.size = size;
    layout.swap = swap;
    layout.shape = shape;
    layout.count = count;
    layout.dataStart = dataStart;
    layout.dataSize = count * size;
    layout.reorder = fields->fortranOrder && shape.size() == 2 && shape[0] > 1 && shape[1] > 1;
    return layout;
}

} // namespace

bool IsNpyFile(std::string_view start) { return start.substr(0, kMagic.size()) == kMagic; }

std::optional<NpyPlainData> PlainFloat64Data(std::string_view start)
{
    std::string problem;
    const std::optional<NpyLayout> layout = Layout(start, problem);
    if (!layout || layout->element != Element::Float64 || layout->swap || layout->reorder)
        return std::nullopt;
    return NpyPlainData{layout->dataStart, layout->count};
}

DecodedNumbers DecodeNpy(std::string_view bytes)
{
    std::string problem;
    const std::optional<NpyLayout> layout = Layout(bytes, problem);
    if (!layout)
        return Refusal(problem);
    const std::string_view npy = "is a NumPy .npy file ";
    const Element element = layout->element;
    const char kind = layout->kind;
    const std::size_t size = layout->size;
    const bool swap = layout->swap;
    const std::vector<std::uint64_t>& shape = layout->shape;
    const std::uint64_t count = layout->count;
    const std::size_t dataStart = static_cast<std::size_t>(layout->dataStart);
    const std::uint64_t dataSize = layout->dataSize;
    if (bytes.size() - dataStart < dataSize)
        return Refusal(std::string(npy) + "cut short: its header announces shape " + ShapeText(shape) + " of " +
                       DtypeName(kind, size) + ", " + std::to_string(dataSize) + " bytes of data, and " +
                       std::to_string(bytes.size() - dataStart) + " follow it");

    DecodedNumbers decoded;
    // No elements: nothing to convert, however many rows an empty shape
    // such as (10^15, 0) announces.
    if (count == 0)
        return decoded;
    decoded.numbers = NumberArray(count);
    double* out = decoded.numbers.data();
    const char* data = bytes.data() + dataStart;
    const bool reorder = layout->reorder;
    if (element == Element::Float64 && !swap && !reorder) {
        if (dataSize > 0)
            std::memcpy(out, data, static_cast<std::size_t>(dataSize));
        return decoded;
    }
    const std::uint64_t rows = shape.size() == 2 ? shape[0] : count;
    const std::uint64_t columns = shape.size() == 2 ? shape[1] : 1;
    // Bands of rows on several threads, each element converted by itself.
    constexpr std::uint64_t kBandElements = std::uint64_t{1} << 16;
    const std::uint64_t band = std::max<std::uint64_t>(1, kBandElements / std::max<std::uint64_t>(columns, 1));
    ParallelFor(static_cast<long>((rows + band - 1) / band), MaxThreads(), 1, [&](long b) {
        const std::uint64_t first = static_cast<std::uint64_t>(b) * band;
        for (std::uint64_t r = first; r < std::min(rows, first + band); ++r) {
            for (std::uint64_t c = 0; c < columns; ++c) {
                // Element (r, c) is stored at r * columns + c in C order, at
                // c * rows + r in Fortran order.
                const std::uint64_t stored = reorder ? c * rows + r : r * columns + c;
                out[r * columns + c] = Convert(data + stored * size, element, size, swap);
            }
        }
    });
    return decoded;
}

std::string NpyHeader(std::uint64_t count)
{
    std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(count) + ",), }";
    // The magic string, the version, the header's length and the header,
    // padded with spaces to a multiple of 64 bytes with its line feed.
    const std::size_t unpadded = kMagic.size() + 4 + dict.size() + 1;
    dict.append((64 - unpadded % 64) % 64, ' ');
    dict += '\n';
    std::string header(kMagic);
    header += '\x01';
    header += '\x00';
    header += static_cast<char>(dict.size() & 0xFF);
    header += static_cast<char>(dict.size() >> 8);
    return header + dict;
}

} // namespace tarvex
