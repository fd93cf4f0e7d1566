#pragma once

#include "record/JsonWriter.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel {

// JSON built by structure: objects and arrays are opened and closed, and the writer places every
// comma, colon and bracket itself. The text has no white space, as a script reads it.
class JsonOut {
public:
    JsonOut& BeginObject() { return Open('{'); }
    JsonOut& EndObject() { return Close('}'); }
    JsonOut& BeginArray() { return Open('['); }
    JsonOut& EndArray() { return Close(']'); }
    // The next value is this member's.
    JsonOut& Key(std::string_view key)
    {
        Separate();
        m_json.Key(key);
        m_afterKey = true;
        return *this;
    }
    JsonOut& Int(int64_t value)
    {
        Separate();
        m_json.Int(value);
        return *this;
    }
    // A number with this many decimals.
    JsonOut& Fixed(double value, int decimals)
    {
        Separate();
        m_json.Fixed(value, decimals);
        return *this;
    }
    JsonOut& Bool(bool value)
    {
        Separate();
        m_json.Raw(value ? "true" : "false");
        return *this;
    }
    JsonOut& String(std::string_view text)
    {
        Separate();
        m_json.String(text);
        return *this;
    }
    // Two numbers as an array [a,b].
    JsonOut& Pair(int64_t a, int64_t b) { return BeginArray().Int(a).Int(b).EndArray(); }

    std::string_view Text() const { return m_json.Text(); }

private:
    // Before a value or key: a comma unless it is the first in its object or array, or a member's
    // value.
    void Separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_first.empty()) {
            if (!m_first.back())
                m_json.Raw(",");
            m_first.back() = false;
        }
    }
    JsonOut& Open(char bracket)
    {
        Separate();
        m_json.Raw(std::string_view(&bracket, 1));
        m_first.push_back(true);
        return *this;
    }
    JsonOut& Close(char bracket)
    {
        m_json.Raw(std::string_view(&bracket, 1));
        m_first.pop_back();
        return *this;
    }

    JsonWriter m_json;
    std::vector<bool> m_first; // per open object or array: nothing written in it yet
    bool m_afterKey = false;
};

} // namespace vantrel
