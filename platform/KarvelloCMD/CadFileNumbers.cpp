#include "CadFileNumbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <vector>

namespace {

// Short words of digits, signs and points with an exponent of at most two digits stand for no
// more than 1e131: most numbers of a file are such and need no conversion.
constexpr size_t plainWordLength = 32;
constexpr size_t plainExponentDigits = 2;
// A Hollerith count beyond any line a file could hold is no count.
constexpr long long longestHollerith = 1 << 24;

// Numbers are read as the C library reads them in the "C" locale, as OpenCASCADE's readers read them.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

bool plainlyFinite(const std::string& word)
{
    if (word.size() > plainWordLength)
        return false;
    bool inExponent = false;
    size_t exponentDigits = 0;
    for (const char c : word) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (inExponent && ++exponentDigits > plainExponentDigits)
                return false;
        } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
            if (inExponent)
                return false;
            inExponent = true;
        } else if (c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// What the word reads as, when that is a number that is not finite: the part of the word read,
// else empty. A reader that takes the number a word begins with reads it as a number whatever
// follows; one that takes whole words only reads a whole number.
std::string nonFiniteNumber(const std::string& word, bool wholeWords, bool fortranExponents)
{
    if (word.empty() || plainlyFinite(word))
        return {};
    std::string number = word;
    if (fortranExponents)
        std::replace_if(number.begin(), number.end(), [](char c) { return c == 'd' || c == 'D'; }, 'E');
    char* end = nullptr;
    const double value = strtod_l(number.c_str(), &end, cLocale());
    const size_t read = size_t(end - number.c_str());
    if (read == 0 || (wholeWords && read != number.size()) || std::isfinite(value))
        return {};
    return word.substr(0, read);
}

std::string failureAt(long long line, const std::string& number)
{
    return "The file is damaged: line " + std::to_string(line) + " holds a number that is not finite (" + number +
           ").";
}

// BREP and STEP: the file's characters in order, each of its words checked as it ends.
class WordScanner
{
public:
    explicit WordScanner(bool step)
        : step(step)
    {
    }

    // False once a word was not finite; failure then says why.
    bool scan(std::istream& in)
    {
        std::vector<char> buffer(1 << 20);
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
            const std::streamsize got = in.gcount();
            for (std::streamsize i = 0; i < got; ++i)
                if (!take(buffer[size_t(i)]))
                    return false;
        }
        return endWord();
    }

    std::string failure;

private:
    enum class State { Words, String, Binary, Comment };

    bool take(char c)
    {
        if (c == '\n') {
            const bool finite = state != State::Words || endWord();
            slash = false;
            ++line;
            return finite;
        }
        if (step && state != State::Words)
            return skipQuoted(c);
        const bool slashBefore = slash;
        slash = false;
        if (std::isspace(static_cast<unsigned char>(c)))
            return endWord();
        if (step) {
            switch (c) {
            case '\'':
                state = State::String;
                return endWord();
            case '"':
                state = State::Binary;
                return endWord();
            case '*':
                if (slashBefore) {
                    state = State::Comment;
                    star = false;
                    return true;
                }
                return endWord();
            case '/':
                slash = true;
                return endWord();
            case '(':
            case ')':
            case ',':
            case ';':
            case '=':
            case '$':
                return endWord();
            default:
                break;
            }
        }
        word += c;
        return true;
    }

    // Inside a STEP string ('' is a quote inside it: the string ends and begins again), binary
    // or comment.
    bool skipQuoted(char c)
    {
        switch (state) {
        case State::String:
            if (c == '\'')
                state = State::Words;
            break;
        case State::Binary:
            if (c == '"')
                state = State::Words;
            break;
        case State::Comment:
            if (star && c == '/')
                state = State::Words;
            star = c == '*';
            break;
        case State::Words:
            break;
        }
        return true;
    }

    bool endWord()
    {
        const std::string number = nonFiniteNumber(word, step, false);
        word.clear();
        if (number.empty())
            return true;
        failure = failureAt(line, number);
        return false;
    }

    const bool step;
    State state = State::Words;
    bool slash = false;
    bool star = false;
    std::string word;
    long long line = 1;
};

// IGES: the parameters of the global section (columns 1 to 72) and of the data section
// (columns 1 to 64), each section's columns read on from one line to the next.
class IgesScanner
{
public:
    bool scan(std::istream& in)
    {
        std::string text;
        std::string global;
        bool globalRead = false;
        for (long long number = 1; std::getline(in, text); ++number) {
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            if (text.size() < 73)
                continue;
            const char section = text[72];
            if (section == 'G' && !globalRead) {
                global += text.substr(0, 72);
                line = number;
            } else if (section == 'D' || section == 'P' || section == 'T') {
                if (!globalRead && !readGlobal(global))
                    return false;
                globalRead = true;
                line = number;
                if (section == 'P' && !take(text.substr(0, 64)))
                    return false;
            }
        }
        if (!globalRead)
            return readGlobal(global);
        return endWord();
    }

    std::string failure;

private:
    // The global section begins with its two delimiters, each as a Hollerith string of one
    // character ("1H,") or left out for the default.
    void takeDelimiters(const std::string& global)
    {
        size_t at = 0;
        if (global.compare(at, 2, "1H") == 0 && global.size() > at + 2) {
            parameter = global[at + 2];
            at += 3;
        }
        if (at < global.size() && global[at] == parameter)
            ++at;
        if (global.compare(at, 2, "1H") == 0 && global.size() > at + 2)
            record = global[at + 2];
    }

    bool readGlobal(const std::string& global)
    {
        takeDelimiters(global);
        return take(global) && endWord();
    }

    bool take(const std::string& text)
    {
        for (const char c : text) {
            if (hollerithLeft > 0) {
                --hollerithLeft;
                continue;
            }
            if (c == parameter || c == record) {
                if (!endWord())
                    return false;
                continue;
            }
            if (c == 'H' && !inString && startsHollerith()) {
                inString = true;
                word.clear();
                continue;
            }
            word += c;
        }
        return true;
    }

    // Whether the word so far is the count of a Hollerith string: digits, maybe among blanks.
    bool startsHollerith()
    {
        long long count = 0;
        bool digits = false;
        for (const char c : word) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                count = std::min(longestHollerith, count * 10 + (c - '0'));
                digits = true;
            } else if (c != ' ' || digits) {
                return false;
            }
        }
        if (digits)
            hollerithLeft = count;
        return digits;
    }

    bool endWord()
    {
        const size_t first = word.find_first_not_of(' ');
        const std::string trimmed =
            first == std::string::npos ? std::string() : word.substr(first, word.find_last_not_of(' ') - first + 1);
        const bool string = inString;
        word.clear();
        inString = false;
        const std::string number = string ? std::string() : nonFiniteNumber(trimmed, true, true);
        if (number.empty())
            return true;
        failure = failureAt(line, number);
        return false;
    }

    char parameter = ',';
    char record = ';';
    long long line = 0;
    std::string word;
    bool inString = false;
    long long hollerithLeft = 0;
};

} // namespace

std::string nonFiniteNumberFailure(const std::string& format, const std::string& input)
{
    std::ifstream in(input, std::ios::binary);
    if (format == "-iges") {
        IgesScanner scanner;
        return scanner.scan(in) ? std::string() : scanner.failure;
    }
    WordScanner scanner(format == "-step");
    return scanner.scan(in) ? std::string() : scanner.failure;
}
