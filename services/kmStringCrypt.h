// Passwords kept for later use (in the settings, in the users table, in exchange packets) are
// stored encrypted: Blowfish in 8-bit cipher-feedback mode under a key, the result in Base64.
//
// The stored format: the key is all bytes of the password (1 to 56); the initial vector is the
// Blowfish encryption of eight zero bytes under that key; every byte goes through one block
// encryption of the eight-byte shift register, whose first byte is XOR-ed with it; the register
// then takes in the cipher byte. No padding: the cipher text is as long as the text. Base64 with
// the standard alphabet, "=" padding and no line breaks.
#ifndef SERVICES_KMSTRINGCRYPT_H
#define SERVICES_KMSTRINGCRYPT_H

#include <QByteArray>
#include <QString>
#include <memory>

class TCustomIniFile;

// Blowfish (OpenSSL's, from its legacy provider) under one key.
class TBlowfish
{
public:
    // Throws Exception "Invalid key size" for an empty key or one longer than 56 bytes.
    explicit TBlowfish(const QByteArray& Key);
    ~TBlowfish();
    TBlowfish(const TBlowfish&) = delete;
    TBlowfish& operator=(const TBlowfish&) = delete;

    // One 64-bit block (two big-endian halves).
    void EncryptECB(const uchar In[8], uchar Out[8]) const;
    // 8-bit cipher feedback from the initial vector E(0).
    QByteArray EncryptCFB8bit(const QByteArray& Data) const;
    QByteArray DecryptCFB8bit(const QByteArray& Data) const;

private:
    QByteArray cfb8(const QByteArray& Data, bool decrypt) const;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Text and Password are byte strings in the ANSI code page; the result is the Base64 text.
QByteArray EncryptString(const QByteArray& Text, const QByteArray& Password);
// The plain bytes of a Base64 text made by EncryptString. A wrong key or broken Base64 gives
// meaningless bytes, not an error.
QByteArray DecryptString(const QByteArray& Text, const QByteArray& Password);
// The same on texts, both taken in code page 1251 (the stored values were made in it).
QString EncryptStr(const QString& Text, const QString& Password);
QString DecryptStr(const QString& Text, const QString& Password);

// The keys the callers pass. Each has the value the stored passwords were made with; the settings
// layer may set another at start-up, before any password is read.
// Passwords kept in the workstation settings and the outside-service passwords read from them.
QString ProgramPasswordKey();
void SetProgramPasswordKey(const QString& Key);
// Users' passwords in the users table and the users written into exchange packets.
QString UserPasswordKey();
void SetUserPasswordKey(const QString& Key);
// Whether Password is the one a user's DB_USERS.PASS holds (kept encrypted with UserPasswordKey).
bool UserPasswordMatches(const QString& StoredPass, const QString& Password);

// Passwords that the settings keep encrypted start with this mark; a value without it is an older
// plain-text one and is read as it stands.
inline constexpr char16_t SecretMark[] = u"{BF}";

// A password in a settings store: SecretMark and EncryptStr under ProgramPasswordKey(). Reading
// gives Default when the key is absent and an unmarked value as it stands; writing an empty
// password writes an empty value.
QString ReadSecret(TCustomIniFile& Ini, const QString& Section, const QString& Key, const QString& Default);
void WriteSecret(TCustomIniFile& Ini, const QString& Section, const QString& Key, const QString& Password);

#endif // SERVICES_KMSTRINGCRYPT_H
