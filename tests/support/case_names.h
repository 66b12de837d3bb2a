// Readable, stable names for the cases of parameterised tests, so that
// ctest -R can pick one: letters, digits and single underscores only.
#ifndef MBRTOOLS_TESTS_CASE_NAMES_H
#define MBRTOOLS_TESTS_CASE_NAMES_H

#include <string>

inline std::string caseName(const std::string& what)
{
    std::string name;
    for (char c : what) {
        bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9');
        if (letterOrDigit)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}

// Names each case of a table by its field `what`.
struct NamedByWhat {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return caseName(info.param.what);
    }
};

#endif
