// Quoting of names for messages, in the manner of the GNU core utilities'
// shell-escape styles.
#include "quoted_name.h"

#include <string.h>

#include "utf8.h"

namespace {

// Collects the quoted name, keeping what fits and counting all of it.
class QuotedText {
public:
    QuotedText(char* text, size_t size) : text_(text), size_(size) {}
    void put(char c)
    {
        if (length_ + 1 < size_)
            text_[length_] = c;
        ++length_;
    }
    void put(const char* piece)
    {
        for (; *piece != '\0'; ++piece)
            put(*piece);
    }
    size_t finish()
    {
        if (size_ > 0)
            text_[length_ < size_ ? length_ : size_ - 1] = '\0';
        return length_;
    }

private:
    char* text_;
    size_t size_;
    size_t length_ = 0;
};

enum class Kind {
    plain,         // stays as it is, and needs no quotes
    shellSpecial,  // stays as it is, but only inside quotes
    escaped,       // shown as $'...' escapes, byte by byte
};

struct Character {
    Kind kind;
    bool fitsDoubleQuotes;  // may stand between double quotes unchanged
};

// What a terminal could take for the end of a line or a command: the C0 and
// C1 control characters, DEL, and the Unicode line and paragraph separators;
// and the bidirectional controls, which would show the rest of the line, the
// program's own words too, in another order than it has.
bool isControl(uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
           codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0x200E ||
           codePoint == 0x200F || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

Character classify(const Utf8Piece& piece, char byte, size_t at, size_t nameLength)
{
    if (!piece.valid || isControl(piece.codePoint))
        return Character{Kind::escaped, false};
    if (piece.length > 1 || byte == '@')
        return Character{Kind::plain, true};
    // Characters that mean something to the shell only in some places.
    if ((byte == '{' || byte == '}') && nameLength == 1)
        return Character{Kind::shellSpecial, true};
    if ((byte == '#' || byte == '~') && at == 0)
        return Character{Kind::shellSpecial, true};
    if (byte == ' ' || byte == '\'')
        return Character{Kind::shellSpecial, true};
    if (strchr("!\"$&()*;<=>?[\\^`|", byte) != nullptr)
        return Character{Kind::shellSpecial, false};
    return Character{Kind::plain, strchr("#~{}", byte) == nullptr};
}

void putEscapedByte(QuotedText& out, unsigned char byte)
{
    static const char controls[] = "\a\b\f\n\r\t\v";
    static const char letters[] = "abfnrtv";
    out.put('\\');
    const char* control = byte != 0 ? strchr(controls, byte) : nullptr;
    if (control != nullptr) {
        out.put(letters[control - controls]);
        return;
    }
    out.put((char)('0' + (byte >> 6)));
    out.put((char)('0' + ((byte >> 3) & 7)));
    out.put((char)('0' + (byte & 7)));
}

}  // namespace

size_t quoteName(const char* name, Quoting quoting, char* text, size_t size)
{
    const unsigned char* bytes = (const unsigned char*)name;
    const size_t nameLength = strlen(name);
    bool needsQuotes = quoting == Quoting::always || nameLength == 0;
    bool hasSingleQuote = false, fitsDoubleQuotes = true;
    for (size_t at = 0; at < nameLength;) {
        Utf8Piece piece = nextUtf8Piece(bytes + at);
        Character character = classify(piece, name[at], at, nameLength);
        needsQuotes = needsQuotes || character.kind != Kind::plain;
        hasSingleQuote = hasSingleQuote || name[at] == '\'';
        fitsDoubleQuotes = fitsDoubleQuotes && character.fitsDoubleQuotes;
        at += (size_t)piece.length;
    }

    QuotedText out(text, size);
    if (!needsQuotes) {
        out.put(name);
        return out.finish();
    }
    // An apostrophe reads better than '\'' when nothing else needs escapes.
    if (hasSingleQuote && fitsDoubleQuotes) {
        out.put('"');
        out.put(name);
        out.put('"');
        return out.finish();
    }
    out.put('\'');
    bool inEscapes = false;  // inside a $'...' piece
    for (size_t at = 0; at < nameLength;) {
        Utf8Piece piece = nextUtf8Piece(bytes + at);
        if (classify(piece, name[at], at, nameLength).kind == Kind::escaped) {
            if (!inEscapes)
                out.put("'$'");
            inEscapes = true;
            for (int i = 0; i < piece.length; ++i)
                putEscapedByte(out, bytes[at + (size_t)i]);
        } else if (name[at] == '\'') {
            out.put("'\\''");
            inEscapes = false;
        } else {
            if (inEscapes)
                out.put("''");
            inEscapes = false;
            for (int i = 0; i < piece.length; ++i)
                out.put(name[at + (size_t)i]);
        }
        at += (size_t)piece.length;
    }
    out.put('\'');
    return out.finish();
}
