// MapaTextos: a hash table from texts to small values, for the indexes built once per transfer.
//
// Open addressing with linear probing over one flat array that keeps each key's full hash, so
// that a lookup costs about one cache miss instead of the three or four of a node-based map: on
// hundreds of thousands of process numbers that is most of the index's cost. The keys are views
// into storage that must outlive the table (the mapped tables, or an arena of the caller's).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/arquivos.h"

namespace tracora {

template <class Valor>
class MapaTextos {
  public:
    std::size_t Total() const { return total_; }

    // Room for `n` keys without growing.
    void Reservar(std::size_t n) {
        const std::size_t capacidade = std::bit_ceil(std::max<std::size_t>(16, n + n / 2 + 1));
        if (capacidade > entradas_.size()) Redimensionar(capacidade);
    }

    // The value of `chave`; `novo` is stored first when the key is absent. The flag tells
    // whether it was. The pointer stays valid until the next insertion.
    std::pair<Valor*, bool> Inserir(std::string_view chave, const Valor& novo) {
        return InserirGuardando(chave, novo, [](std::string_view c) { return c; });
    }

    // As Inserir, for a key in storage that may not outlive the table: only a key that is new is
    // kept, as the view `guardar(chave)` gives (a copy of it in storage that does).
    template <class Guardar>
    std::pair<Valor*, bool> InserirGuardando(std::string_view chave, const Valor& novo,
                                             Guardar&& guardar) {
        if ((total_ + 1) * 3 > entradas_.size() * 2)
            Redimensionar(std::max<std::size_t>(16, entradas_.size() * 2));
        const std::uint64_t h = Hash(chave);
        for (std::size_t i = h & Mascara();; i = (i + 1) & Mascara()) {
            Entrada& e = entradas_[i];
            if (!e.usada) {
                const std::string_view guardada = guardar(chave);
                e = Entrada{h, guardada.data(), static_cast<std::uint32_t>(guardada.size()), true,
                            novo};
                ++total_;
                return {&e.valor, true};
            }
            if (Igual(e, h, chave)) return {&e.valor, false};
        }
    }

    const Valor* Achar(std::string_view chave) const {
        if (total_ == 0) return nullptr;
        const std::uint64_t h = Hash(chave);
        for (std::size_t i = h & Mascara();; i = (i + 1) & Mascara()) {
            const Entrada& e = entradas_[i];
            if (!e.usada) return nullptr;
            if (Igual(e, h, chave)) return &e.valor;
        }
    }

    // For a hint only: the value of the first entry whose hash and length match, without comparing
    // the key's bytes, which may lie in memory not fetched yet (a rare collision gives another
    // key's value).
    const Valor* Provavel(std::string_view chave) const {
        if (total_ == 0) return nullptr;
        const std::uint64_t h = Hash(chave);
        for (std::size_t i = h & Mascara();; i = (i + 1) & Mascara()) {
            const Entrada& e = entradas_[i];
            if (!e.usada) return nullptr;
            if (e.hash == h && e.tamanho == chave.size()) return &e.valor;
        }
    }

    // Starts fetching the slot where `chave` would be, for a lookup soon after.
    void Antecipar(std::string_view chave) const {
        if (!entradas_.empty()) __builtin_prefetch(&entradas_[Hash(chave) & Mascara()]);
    }

    // Calls f(valor) for every stored value, in no particular order.
    template <class F>
    void ParaCada(F&& f) {
        for (Entrada& e : entradas_)
            if (e.usada) f(e.valor);
    }

    void Limpar() {
        entradas_.clear();
        total_ = 0;
    }

  private:
    struct Entrada {
        std::uint64_t hash = 0;
        const char* dados = nullptr;
        std::uint32_t tamanho = 0;
        bool usada = false;
        Valor valor{};
    };

    // The keys are short (codes, process numbers): eight bytes at a time, each word mixed in by a
    // multiplication, then splitmix64's finish, so that the low bits that pick the slot depend
    // on every byte. Several times cheaper than the standard library's string hash on such keys.
    static std::uint64_t Hash(std::string_view chave) {
        constexpr std::uint64_t kMistura = 0x9E3779B97F4A7C15ULL;
        std::uint64_t h = chave.size() * kMistura;
        const char* p = chave.data();
        std::size_t n = chave.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t palavra;
            std::memcpy(&palavra, p, 8);
            h = std::rotl((h ^ palavra) * kMistura, 29);
        }
        if (n > 0) {
            std::uint64_t resto = 0;
            for (std::size_t i = 0; i < n; ++i)
                resto |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
            h = std::rotl((h ^ resto) * kMistura, 29);
        }
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebULL;
        h ^= h >> 31;
        return h;
    }
    static bool Igual(const Entrada& e, std::uint64_t h, std::string_view chave) {
        return e.hash == h && e.tamanho == chave.size() &&
               (chave.empty() || std::memcmp(e.dados, chave.data(), chave.size()) == 0);
    }
    std::size_t Mascara() const { return entradas_.size() - 1; }

    void Redimensionar(std::size_t capacidade) {
        std::vector<Entrada, plataforma::EmPaginasGrandes<Entrada>> antigas(capacidade);
        antigas.swap(entradas_);
        for (const Entrada& e : antigas) {
            if (!e.usada) continue;
            std::size_t i = e.hash & Mascara();
            while (entradas_[i].usada) i = (i + 1) & Mascara();
            entradas_[i] = e;
        }
    }

    std::vector<Entrada, plataforma::EmPaginasGrandes<Entrada>> entradas_;
    std::size_t total_ = 0;
};

}  // namespace tracora
