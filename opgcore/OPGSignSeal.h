#ifndef OPGSIGNSEAL_H
#define OPGSIGNSEAL_H

// Calls into the seal component's function table, which arrives untyped: slots are
// pointer-sized entries counted from 0, outputs are fetched length first.

#include <QByteArray>
#include <QString>

namespace OPGSeal {

// Returned for an empty slot or an argument the table's int lengths cannot carry.
const int NoFunction = -1;

int providerInfo(void* table, QByteArray& name, QByteArray& company, QByteArray& version);
// Slots 5, 6 and 7: one text each.
int text(void* table, int slot, QByteArray& out);
// Slot 8. A length of 0 or less is reported through *badLength with code 0.
int digest(void* table, const QByteArray& data, const QByteArray& method, QByteArray& out, bool* badLength);
int sign(void* table, const QByteArray& seal, const QByteArray& property, const QByteArray& digest,
         const QByteArray& method, const QByteArray& dateTime, QByteArray& out);
int verify(void* table, const QByteArray& seal, const QByteArray& property, const QByteArray& digest,
           const QByteArray& method, const QByteArray& dateTime, const QByteArray& value);
// Slot 13; empty when the component has no text.
QString message(void* table, int code);

// Seal component and engine texts: UTF-8 when valid, else GBK.
QString decode(const QByteArray& bytes);

}

#endif
