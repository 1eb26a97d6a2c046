#pragma once
// Motorola S-record lines as the archives write and read them.
#include "buffer/membuffer.h"
#include "settings/settingsstate.h"

#include <QString>

// The fixed lines. Both headers are S0 records holding "Quilne VR Vexa-Tun 2", 02 02 and
// "DataFile" or "Settings"; the program compares a file's first line with them as a whole.
inline const QString kImageHeaderRecord =
    QStringLiteral("S02100005175696C6E6520565220566578612D54756E203202024461746146696C6540");
inline const QString kSettingsHeaderRecord =
    QStringLiteral("S02100005175696C6E6520565220566578612D54756E2032020253657474696E6773E9");
inline const QString kEndRecord = QStringLiteral("S9030000FC");
// The end record after S2 records (a 24C1024's addresses past 0xFFFF).
inline const QString kEndRecord24 = QStringLiteral("S804000000FB");
// Archive lines end in CR LF.
inline const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The checksum the line should carry, as two upper-case hex digits: the ones' complement of
// the sum of the count byte and the count - 1 bytes after it. Bytes past the end of a short
// line count as 0, a byte cut to one digit as that digit. The line's own last two characters
// are not looked at.
QString RecordChecksum(const QString& line);

// An S1 line (no line end) holding count bytes at address; an S2 line for an address past 0xFFFF.
QString BuildRecordLine(int address, const uint8_t* data, int count);

// The header of an image archive of a chip of `size` bytes: the 24C64's (8192) is
// kImageHeaderRecord; any other holds the same text followed by " " + the chip's name + " " +
// its size ("...DataFile 24C02 256"). An empty text for a size of no chip.
QString ImageHeaderRecord(int size);
// The size an image header names: 8192 for kImageHeaderRecord, the chip's size for another
// chip's header, 0 for any other S0 line. A line that begins as a chip header but whose
// checksum is wrong sets *damaged (and gives 0).
int ImageHeaderSize(const QString& header, bool* damaged = nullptr);

// An S1 line from the record source "Buffer" (the memory buffer at address .. address+count-1)
// or "Settings" (count values from the first value of the settings group based at address,
// as shown in the number mode of the moment; a blank value gives 00). Returns an empty text
// for an unknown source, a range outside the buffer or an address that starts no group.
QString BuildDataRecord(const EepImage& memory, const SettingsState& settings,
                        const QString& numMode, const QString& source, int address, int count);

struct RecordParse {
    enum Status {
        Stored,         // the data went into the image; compare `checksum` with the line's last two
        Refused,        // a record the loaders cannot take (wrong type with data, count too small
                        // for its address): `fault` says which
        BeyondLastLine, // the record's data reach past the image's last address (or its address
                        // is too large to read): not an image of the image's chip
    };
    Status status = Refused;
    QString checksum;
    QString fault;     // with Refused: "an S4 record holds no image data", ...
    int address = 0;   // with Stored: where its data went,
    int dataCount = 0; // and how many bytes
};

// Decodes one S1, S2 or S3 data line into image (data past the end of a short line give 00) and
// returns the line's checksum by RecordChecksum. A record is taken wherever it starts as long
// as all its bytes fit into the image. A line of another type passes only with a count of 0,
// storing nothing.
RecordParse ParseDataRecord(const QString& line, EepImage& image);

// The folder of a full path: everything before its last separator ("/" or "\"). "C:\x.mot"
// gives "C:", "/x.mot" gives "/", an empty path an empty text.
QString FolderOfPath(const QString& path);
