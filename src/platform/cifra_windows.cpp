// The protected passwords' cryptography through Windows' own CNG (bcrypt.dll).
#include <windows.h>
// After windows.h, which it relies on.
#include <bcrypt.h>

#include <algorithm>

#include "platform/cifra.h"

namespace tracora::plataforma {

namespace {

// Provides AES-GCM encryption and decryption, random bytes and the wiping of secrets over CNG.
// Each cipher call checks the sizes, builds its own key object, describes nonce, associated data
// and tag in one structure, and does the whole message in a single CNG call. An NTSTATUS of zero
// or above counts as success, and failures come back as false. Nothing is shared between calls.
bool Ok(NTSTATUS estado) {
    return estado >= 0;
}

// An AES key in GCM mode, released when it goes out of scope.
class ChaveGcm {
  public:
    // Reports failure only through a null Handle(), which callers must test before use. An early
    // return still completes the construction, so the destructor runs and closes whatever was
    // opened.
    explicit ChaveGcm(std::span<const unsigned char, kTamanhoChaveAes> chave) {
        if (!Ok(::BCryptOpenAlgorithmProvider(&algoritmo_, BCRYPT_AES_ALGORITHM, nullptr, 0)))
            return;
        auto* modo = const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM);
        // The mode is set on the provider before the key is generated, because the key takes it
        // from there. The size is in bytes with the terminator: 16 wide characters of 2 bytes make
        // 32.
        if (!Ok(::BCryptSetProperty(algoritmo_, BCRYPT_CHAINING_MODE,
                                    reinterpret_cast<PUCHAR>(modo), sizeof BCRYPT_CHAIN_MODE_GCM,
                                    0)))
            return;
        // With a null buffer and size 0 for the key object, CNG allocates that memory itself and
        // frees it with the key.
        if (!Ok(::BCryptGenerateSymmetricKey(algoritmo_, &chave_, nullptr, 0,
                                             const_cast<PUCHAR>(chave.data()),
                                             static_cast<ULONG>(chave.size()), 0)))
            chave_ = nullptr;
    }
    ~ChaveGcm() {
        // The key goes before the provider it was generated from.
        if (chave_) ::BCryptDestroyKey(chave_);
        if (algoritmo_) ::BCryptCloseAlgorithmProvider(algoritmo_, 0);
    }
    // A copy would hold the same handles and release them a second time.
    ChaveGcm(const ChaveGcm&) = delete;
    ChaveGcm& operator=(const ChaveGcm&) = delete;

    BCRYPT_KEY_HANDLE Handle() const { return chave_; }

  private:
    BCRYPT_ALG_HANDLE algoritmo_ = nullptr;
    BCRYPT_KEY_HANDLE chave_ = nullptr;
};

// The structure only points at the nonce, the associated data and the tag, so all three must
// outlive the CNG call. `tag` is writable because encryption stores the result there, while
// decryption reads the expected value from it. Callers check the size of `associados` beforehand,
// as it is cast here.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO Modo(std::span<const unsigned char, kTamanhoNonceGcm> nonce,
                                           std::span<const unsigned char> associados,
                                           unsigned char* tag) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = const_cast<PUCHAR>(nonce.data());
    info.cbNonce = static_cast<ULONG>(nonce.size());
    info.pbAuthData = associados.empty() ? nullptr : const_cast<PUCHAR>(associados.data());
    info.cbAuthData = static_cast<ULONG>(associados.size());
    info.pbTag = tag;
    info.cbTag = static_cast<ULONG>(kTamanhoTagGcm);
    return info;
}

// CNG lengths are 32-bit ULONGs: 4294967295 passes, while 4294967296 would be cast to 0.
bool CabeEmUlong(std::size_t n) {
    return n <= 0xffffffffu;
}

}  // namespace

bool BytesAleatorios(std::span<unsigned char> bytes) {
    // The system-preferred generator is asked for by the flag, and then the algorithm handle must
    // be null.
    return CabeEmUlong(bytes.size()) &&
           Ok(::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool CifrarAesGcm(std::span<const unsigned char, kTamanhoChaveAes> chave,
                  std::span<const unsigned char, kTamanhoNonceGcm> nonce,
                  std::span<const unsigned char> associados, std::span<const unsigned char> claro,
                  std::span<unsigned char> cifra, std::span<unsigned char, kTamanhoTagGcm> tag) {
    if (cifra.size() != claro.size() || !CabeEmUlong(claro.size()) ||
        !CabeEmUlong(associados.size()))
        return false;
    const ChaveGcm aes(chave);
    if (!aes.Handle()) return false;
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO modo = Modo(nonce, associados, tag.data());
    ULONG escritos = 0;
    // The separate IV arguments stay null and 0 because the nonce travels in `modo`. GCM adds no
    // padding, so the count written must equal the plaintext's length.
    return Ok(::BCryptEncrypt(aes.Handle(), const_cast<PUCHAR>(claro.data()),
                              static_cast<ULONG>(claro.size()), &modo, nullptr, 0, cifra.data(),
                              static_cast<ULONG>(cifra.size()), &escritos, 0)) &&
           escritos == claro.size();
}

bool DecifrarAesGcm(std::span<const unsigned char, kTamanhoChaveAes> chave,
                    std::span<const unsigned char, kTamanhoNonceGcm> nonce,
                    std::span<const unsigned char> associados, std::span<const unsigned char> cifra,
                    std::span<const unsigned char, kTamanhoTagGcm> tag,
                    std::span<unsigned char> claro) {
    if (cifra.size() != claro.size() || !CabeEmUlong(cifra.size()) ||
        !CabeEmUlong(associados.size()))
        return false;
    const ChaveGcm aes(chave);
    if (!aes.Handle()) return false;
    // Copied because the structure takes a non-const pointer and `tag` is read-only.
    unsigned char tagEsperada[kTamanhoTagGcm];
    std::copy(tag.begin(), tag.end(), tagEsperada);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO modo = Modo(nonce, associados, tagEsperada);
    ULONG escritos = 0;
    // The tag is compared inside BCryptDecrypt, and a mismatch returns a negative status, so `ok`
    // becomes false.
    const bool ok =
        Ok(::BCryptDecrypt(aes.Handle(), const_cast<PUCHAR>(cifra.data()),
                           static_cast<ULONG>(cifra.size()), &modo, nullptr, 0, claro.data(),
                           static_cast<ULONG>(claro.size()), &escritos, 0)) &&
        escritos == cifra.size();
    // Clears whatever a failed decryption may have written. The earlier returns happen before
    // `claro` is touched and leave it as it was.
    if (!ok) ApagarSegredo(claro);
    return ok;
}

void ApagarSegredo(std::span<unsigned char> bytes) {
    ::SecureZeroMemory(bytes.data(), bytes.size());
}

}  // namespace tracora::plataforma
