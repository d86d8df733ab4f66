#pragma once
// Text bound for an XML 1.0 file. XML 1.0 has no way to carry most control
// characters (U+0000..U+001F other than tab, LF and CR), lone surrogates and
// U+FFFE/U+FFFF, not even as character references: a file holding one is not
// XML. Word processors and some programs put them into copied text (U+000B is
// the manual line break), so text is cleaned where it enters a document and
// every writer leaves out what is left.
#include <QString>
#include <QStringView>

namespace vendaro {

// Whether the code point may stand in an XML 1.0 document.
bool IsXmlChar(char32_t c);
// The index (in UTF-16 units) of the first character XML 1.0 forbids; -1 when none.
qsizetype FirstNonXmlChar(QStringView text);
// The text with every forbidden character left out, except the vertical tab
// and form feed (line and page breaks), which become a space.
QString CleanXmlText(QStringView text);
// Whether CleanXmlText would change the text.
inline bool HasNonXmlChars(QStringView text) { return FirstNonXmlChar(text) >= 0; }
// "U+000B": how a message names a character.
QString XmlCharCodeText(QStringView text, qsizetype index);

// Element content as XML: "&", "<", ">", the quotation mark and the apostrophe
// as the five entities, CR and LF as "&#13;" and "&#10;" (a parser turns a raw
// CR LF into LF, and the file's own lines end in CR LF), the characters XML 1.0
// forbids left out; everything else unchanged.
void AppendXmlText(QString& out, QStringView text);

} // namespace vendaro
