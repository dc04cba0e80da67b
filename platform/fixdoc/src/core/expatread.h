// One expat reading as the engine does every reading: nothing outside the document is ever
// read, and what expat would read otherwise than QXmlStreamReader did is left to the latter.
#pragma once

#include <expat.h>

#include <QByteArray>

namespace fixdoc {

// The base of a reading's state; handlers get it as their user data (see of()).
class ExpatRead {
public:
    ExpatRead() = default;
    ExpatRead(const ExpatRead&) = delete;
    ExpatRead& operator=(const ExpatRead&) = delete;
    ~ExpatRead();

    // Reads `size` bytes at `data` (`final`: the whole document; else a head that may end
    // anywhere) with the given handlers (any may be null). XML_STATUS_ERROR when expat found
    // the document malformed, when a handler stopped it or when it was refused.
    XML_Status read(const char* data, int size, bool final, XML_StartElementHandler start, XML_EndElementHandler end,
                    XML_CharacterDataHandler text);
    // Stops the reading: the document is left to the Qt reader.
    void refuse();
    // Stops the reading: the handlers have what they wanted.
    void stop() { XML_StopParser(m_parser, XML_FALSE); }
    bool refused() const { return m_refused; }

    // The reading state of type T given to a handler as `data`.
    template <typename T>
    static T* of(void* data)
    {
        return static_cast<T*>(static_cast<ExpatRead*>(data));
    }

private:
    XML_Parser m_parser = nullptr;
    bool m_refused = false;
};

} // namespace fixdoc
