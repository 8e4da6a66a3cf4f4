#pragma once

#include <QByteArray>

// Appends encoded bytes to a QByteArray: grows it once by the most the text can
// need, writes through a raw pointer and cuts it to length at the end.
class EncodeBuffer
{
public:
    EncodeBuffer(QByteArray &out, qsizetype maxBytes);

    uchar *begin() { return m_begin; }
    void finish(const uchar *end);

private:
    QByteArray &m_out;
    uchar *m_begin;
};
