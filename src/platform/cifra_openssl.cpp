// The protected passwords' cryptography through OpenSSL's libcrypto.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/cifra.h"

namespace tracora::plataforma {

namespace {

using Contexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Encrypts and decrypts byte buffers with AES-256-GCM, fills buffers with random bytes and wipes
// secrets, through OpenSSL's EVP calls. Both cipher functions check the sizes first, then run one
// chain of steps on a context of their own, which is freed on every return. The chain stops at the
// first step that fails, so a true result means that all of them succeeded. No state is kept
// between calls.
Contexto NovoContexto() {
    return Contexto(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

// EVP and RAND_bytes take lengths as int. With a 32-bit int, 2147483647 passes and 2147483648 is
// refused, which a cast would have made negative.
bool CabeEmInt(std::size_t n) {
    return n <= static_cast<std::size_t>(INT_MAX);
}

}  // namespace

bool BytesAleatorios(std::span<unsigned char> bytes) {
    // The size test comes first, so the cast cannot change the value. RAND_bytes may report
    // failure as 0 or -1, hence the comparison with 1.
    return CabeEmInt(bytes.size()) && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

bool CifrarAesGcm(std::span<const unsigned char, kTamanhoChaveAes> chave,
                  std::span<const unsigned char, kTamanhoNonceGcm> nonce,
                  std::span<const unsigned char> associados, std::span<const unsigned char> claro,
                  std::span<unsigned char> cifra, std::span<unsigned char, kTamanhoTagGcm> tag) {
    if (cifra.size() != claro.size() || !CabeEmInt(claro.size()) || !CabeEmInt(associados.size()))
        return false;
    const Contexto ctx = NovoContexto();
    int n = 0, final = 0;
    // The null output marks the associated data, which is authenticated but not encrypted and must
    // go in before the plaintext. The tag exists only after the final step, so it is fetched last.
    return ctx &&
           EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.data(), nonce.data()) ==
               1 &&
           EVP_EncryptUpdate(ctx.get(), nullptr, &n, associados.data(),
                             static_cast<int>(associados.size())) == 1 &&
           EVP_EncryptUpdate(ctx.get(), cifra.data(), &n, claro.data(),
                             static_cast<int>(claro.size())) == 1 &&
           EVP_EncryptFinal_ex(ctx.get(), cifra.data() + n, &final) == 1 &&
           static_cast<std::size_t>(n + final) == claro.size() &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                               tag.data()) == 1;
}

bool DecifrarAesGcm(std::span<const unsigned char, kTamanhoChaveAes> chave,
                    std::span<const unsigned char, kTamanhoNonceGcm> nonce,
                    std::span<const unsigned char> associados, std::span<const unsigned char> cifra,
                    std::span<const unsigned char, kTamanhoTagGcm> tag,
                    std::span<unsigned char> claro) {
    if (cifra.size() != claro.size() || !CabeEmInt(cifra.size()) || !CabeEmInt(associados.size()))
        return false;
    const Contexto ctx = NovoContexto();
    unsigned char tagEsperada[kTamanhoTagGcm];
    std::copy(tag.begin(), tag.end(), tagEsperada);
    int n = 0, final = 0;
    // The tag has to be set before the final step, since that is where it is compared; until then
    // the bytes in `claro` are unverified.
    const bool ok = ctx &&
                    EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.data(),
                                       nonce.data()) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &n, associados.data(),
                                      static_cast<int>(associados.size())) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), claro.data(), &n, cifra.data(),
                                      static_cast<int>(cifra.size())) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG,
                                        static_cast<int>(kTamanhoTagGcm), tagEsperada) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), claro.data() + n, &final) == 1 &&
                    static_cast<std::size_t>(n + final) == cifra.size();
    // A failed tag check still leaves the unauthenticated bytes in the buffer.
    if (!ok) ApagarSegredo(claro);
    return ok;
}

// A plain memset before a buffer is dropped may be optimised away; OPENSSL_cleanse is not.
void ApagarSegredo(std::span<unsigned char> bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace tracora::plataforma
