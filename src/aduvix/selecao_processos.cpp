#include "aduvix/selecao_processos.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/texto.h"
#include "log/arquivo_log.h"

namespace tracora {

std::vector<std::string> SepararTexto(std::string_view texto, char separador) {
    std::vector<std::string> partes;
    for (std::size_t pos; (pos = texto.find(separador)) != std::string_view::npos;) {
        partes.emplace_back(texto.substr(0, pos));
        texto.remove_prefix(pos + 1);
    }
    if (!texto.empty()) partes.emplace_back(texto);
    return partes;
}

namespace {

// The commonest forms of a stored date and number, read without the reader's general path:
// hundreds of thousands of rows of fifty fields each. Anything else (a blank, a sign "+", a
// damaged value) goes through TabelaDbf, which gives the same value or the error naming the
// field.

// YYYYMMDD of a real day; H. Hinnant's days-from-civil algorithm. The eight digits are checked
// and taken apart eight bytes at a time.
std::optional<Data> DataComum(std::string_view v) {
    if (v.size() != 8) return std::nullopt;
    std::uint64_t x;
    std::memcpy(&x, v.data(), 8);
    // Every byte "0" to "9": its high half is 3, and stays 3 with 6 added.
    constexpr std::uint64_t kAltas = 0xF0F0F0F0F0F0F0F0ULL, kTres = 0x3030303030303030ULL;
    if ((x & kAltas) != kTres || ((x + 0x0606060606060606ULL) & kAltas) != kTres)
        return std::nullopt;
    const auto d = [x](int i) {
        return static_cast<int>((x >> (8 * i)) & 0x0F);
    };  // the i-th digit
    int ano = d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3);
    const auto mes = static_cast<unsigned>(d(4) * 10 + d(5)),
               dia = static_cast<unsigned>(d(6) * 10 + d(7));
    if (ano < 1 || mes < 1 || mes > 12 || dia < 1) return std::nullopt;
    static constexpr unsigned kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bissexto = ano % 4 == 0 && (ano % 100 != 0 || ano % 400 == 0);
    if (dia > kDias[mes - 1] + (mes == 2 && bissexto)) return std::nullopt;
    ano -= mes <= 2;
    const int era = ano / 400;  // ano >= 0 here
    const auto yoe = static_cast<unsigned>(ano - era * 400);
    const unsigned doy = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return Data::DeDias(era * 146097 + static_cast<std::int32_t>(doe) - 719468);
}

constexpr std::uint64_t kOitoBrancos = 0x2020202020202020ULL;

std::uint64_t Oito(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

// Where the leading spaces end, found eight bytes at a time (the lowest differing byte of the
// little-endian word): numbers stand aligned right, and most dates and many numbers are empty.
std::size_t FimDosEspacos(std::string_view v) {
    std::size_t i = 0;
    for (; i + 8 <= v.size(); i += 8) {
        const std::uint64_t diferentes = Oito(v.data() + i) ^ kOitoBrancos;
        if (diferentes != 0) return i + static_cast<std::size_t>(std::countr_zero(diferentes)) / 8;
    }
    while (i < v.size() && v[i] == ' ') ++i;
    return i;
}

// Blank as the reader takes it (codes 0 to 32 only), the common case, nothing but spaces, first.
bool Branco(std::string_view v) {
    const std::size_t i = FimDosEspacos(v);
    return i == v.size() || EmBranco(v.substr(i));
}

bool Digito(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

enum class Forma { Numero, Espacos, Outra };

// Blanks, an optional "-", digits, an optional "." with digits after it, blanks: at most 18
// digits in all. Nothing but spaces is told apart, as the commonest form of no number.
Forma NumeroComum(std::string_view v, Decimal& numero) {
    std::size_t i = FimDosEspacos(v), f = v.size();
    if (i == f) return Forma::Espacos;
    while (v[f - 1] == ' ') --f;
    const bool negativo = v[i] == '-';
    if (negativo) ++i;
    // Unsigned: past 18 digits it may wrap, and the count refuses it below.
    std::uint64_t unidades = 0;
    const std::size_t inicio = i;
    while (i < f && Digito(v[i])) unidades = unidades * 10 + static_cast<unsigned>(v[i++] - '0');
    std::size_t digitos = i - inicio, escala = 0;
    if (i < f && v[i] == '.') {
        const std::size_t fracao = ++i;
        while (i < f && Digito(v[i]))
            unidades = unidades * 10 + static_cast<unsigned>(v[i++] - '0');
        escala = i - fracao;
        if (escala == 0) return Forma::Outra;  // "12."
        digitos += escala;
    }
    if (i != f || digitos == 0 || digitos > 18) return Forma::Outra;
    const auto valor = static_cast<std::int64_t>(unidades);
    numero = Decimal{negativo ? -valor : valor, static_cast<std::int8_t>(escala)};
    return Forma::Numero;
}

}  // namespace

void CarregarProcessos(const TabelaDbf& riregi, ConjuntoTemporario& temporario) {
    temporario.Esvaziar();
    const Esquema& campos = temporario.Campos();
    // Where each field of the record comes from in a RIREGI row, found once and grouped by kind:
    // each kind is then read by a loop of its own.
    struct Origem {
        std::size_t campo;           // in the record
        std::size_t coluna;          // in the table, for the reader's general path
        std::uint32_t deslocamento;  // in the row
        std::uint32_t tamanho;       // a text: as cut to the record's width
        std::uint32_t posicao = 0;   // a text: its place among the record's texts
        bool memo = false;
    };
    // Texts that lie side by side in the row, as in the record's texts: one copy for them all.
    struct Trecho {
        std::uint32_t deslocamento, posicao, tamanho;
    };
    std::vector<Origem> textos, memos, datas, decimais, inteiros;
    std::vector<Trecho> trechos;
    std::uint32_t bytesTexto = 0;  // a record's texts, each cut to its field's width
    for (std::size_t i = 0; i < campos.Total(); ++i) {
        const std::size_t coluna = riregi.CampoObrigatorio(campos[i].nome);
        const CampoDbf& c = riregi.Campos()[coluna];
        Origem o{i, coluna, c.deslocamento, c.tamanho};
        switch (campos[i].tipo) {
            case TipoCampo::Texto: {
                if (c.tipo == 'M') {
                    o.memo = true;
                    memos.push_back(o);
                    break;
                }
                o.tamanho = std::min<std::uint32_t>(campos[i].tamanho, c.tamanho);
                o.posicao = bytesTexto;
                bytesTexto += o.tamanho;
                textos.push_back(o);
                if (!trechos.empty() &&
                    trechos.back().deslocamento + trechos.back().tamanho == o.deslocamento &&
                    trechos.back().posicao + trechos.back().tamanho == o.posicao)
                    trechos.back().tamanho += o.tamanho;
                else
                    trechos.push_back({o.deslocamento, o.posicao, o.tamanho});
                break;
            }
            case TipoCampo::Data:
                datas.push_back(o);
                break;
            case TipoCampo::Decimal:
                decimais.push_back(o);
                break;
            case TipoCampo::Inteiro:
                inteiros.push_back(o);
                break;
        }
    }
    const std::uint32_t primeiro = riregi.Campos().front().deslocamento;
    // The fields the reader's general path reads, in the record's order: memos and odd values.
    // Its errors name the first such field of the row, as a read field by field would.
    std::vector<const Origem*> pelaTabela;
    temporario.Reservar(riregi.LinhasVisiveis().size(),
                        riregi.LinhasVisiveis().size() * bytesTexto);
    for (const std::uint32_t linha : riregi.LinhasVisiveis()) {
        const std::size_t reg = temporario.Novo();
        const char* bytes =
            riregi.Bruto(linha, 0).data() - primeiro;  // the row, deletion flag first
        const auto Bruto = [bytes](const Origem& o) {
            return std::string_view(bytes + o.deslocamento, o.tamanho);
        };
        try {
            // The texts' room first: a memo's text, stored after it, may move the set's texts.
            const auto [inicio, sala] = temporario.ReservarTextos(bytesTexto);
            for (const Trecho& t : trechos)
                std::memcpy(sala + t.posicao, bytes + t.deslocamento, t.tamanho);
            for (const Origem& o : textos)
                temporario.DefinirTextoEm(reg, o.campo, inicio + o.posicao, o.tamanho);
            pelaTabela.clear();
            for (const Origem& o : memos) pelaTabela.push_back(&o);
            for (const Origem& o : datas) {
                const std::string_view bruto = Bruto(o);
                if (const auto d = DataComum(bruto))
                    temporario.DefinirData(reg, o.campo, *d);
                else if (!Branco(bruto))  // blank: no date, as the reader reads it
                    pelaTabela.push_back(&o);
            }
            Decimal v;
            for (const Origem& o : decimais) {
                const std::string_view bruto = Bruto(o);
                const Forma forma = NumeroComum(bruto, v);
                if (forma == Forma::Numero)
                    temporario.DefinirDecimal(reg, o.campo, v);
                else if (forma == Forma::Outra && !Branco(bruto))
                    pelaTabela.push_back(&o);
            }
            for (const Origem& o : inteiros) {
                const std::string_view bruto = Bruto(o);
                const Forma forma = NumeroComum(bruto, v);
                if (forma == Forma::Numero && v.escala == 0 && v.unidades >= INT32_MIN &&
                    v.unidades <= INT32_MAX)
                    temporario.DefinirInteiro(reg, o.campo, static_cast<std::int32_t>(v.unidades));
                else if (forma == Forma::Numero || (forma == Forma::Outra && !Branco(bruto)))
                    pelaTabela.push_back(&o);  // "12.5" too: the reader rounds it
            }
            if (pelaTabela.size() > 1)
                std::sort(pelaTabela.begin(), pelaTabela.end(),
                          [](const Origem* a, const Origem* b) { return a->campo < b->campo; });
            for (const Origem* o : pelaTabela) {
                if (o->memo) {
                    temporario.DefinirTexto(reg, o->campo, riregi.LerTexto(linha, o->coluna));
                    continue;
                }
                switch (campos[o->campo].tipo) {
                    case TipoCampo::Data:
                        if (const auto d = riregi.LerData(linha, o->coluna))
                            temporario.DefinirData(reg, o->campo, *d);
                        break;
                    case TipoCampo::Decimal:
                        if (const auto d = riregi.LerNumero(linha, o->coluna))
                            temporario.DefinirDecimal(reg, o->campo, *d);
                        break;
                    case TipoCampo::Inteiro:
                        if (const auto d = riregi.LerInteiro(linha, o->coluna))
                            temporario.DefinirInteiro(reg, o->campo, *d);
                        break;
                    case TipoCampo::Texto:
                        break;
                }
            }
        } catch (...) {
            temporario.DescartarUltimo();  // the set keeps the rows copied whole, not half a row
            throw;
        }
        temporario.Gravar(reg);
    }
}

SelecaoProcessos::SelecaoProcessos(const ConjuntoTemporario& temporario,
                                   const MontadorProcesso& montador, Observador& observador,
                                   const Relogio& relogio, Identidade identidade)
    : temporario_(temporario),
      montador_(montador),
      observador_(observador),
      relogio_(relogio),
      identidade_(std::move(identidade)) {}

ResultadoSelecao SelecaoProcessos::ImportarDados(const LinhaCliente& cliente,
                                                 const RegraPermanencia& regra,
                                                 ConjuntoTracora& tracora,
                                                 const EscritaLog& log) const {
    return ImportarDados(cliente, regra, tracora, log, observador_);
}

ResultadoSelecao SelecaoProcessos::ImportarDados(const LinhaCliente& cliente,
                                                 const RegraPermanencia& regra,
                                                 ConjuntoTracora& tracora, const EscritaLog& log,
                                                 Observador& observador) const {
    tracora.Esvaziar();
    ResultadoSelecao resultado;
    const std::string& arquivo = LinhaCliente::Texto(cliente.arquivo);
    const std::string& consignatario = LinhaCliente::Texto(cliente.consignatario);
    try {
        const std::vector<std::string> codigos = SepararTexto(arquivo, ';');
        if (codigos.empty()) return resultado;
        FiltroProcessos filtro;
        if (!consignatario.empty()) filtro.consignatario = consignatario;
        for (const std::string& codigo : codigos) {
            const Momento agora = relogio_.Agora();
            filtro.importador = codigo;
            filtro.campoPermanencia = temporario_.Campos().Indice(regra.campo);
            filtro.corte = agora.data.MaisDias(-regra.dias);
            const std::vector<std::uint32_t> selecionados = temporario_.Filtrar(filtro);
            if (selecionados.empty()) {
                log(linhas_log::NenhumProcesso(identidade_, consignatario, arquivo,
                                               relogio_.Agora()));
                tracora.AcrescentarMarcador();
                observador.DefinirRotulo(Rotulo::Contador, "0 Processo(s)");
                continue;
            }
            // What the processes ahead will read starts coming from memory while this one is
            // assembled: their records, then the index slots of their lookups, then the rows
            // those find. The misses of several processes overlap instead of adding up.
            constexpr std::size_t kCelulas = 8, kTextos = 6, kChaves = 4, kLinhas = 2;
            const std::size_t total = selecionados.size();
            for (std::size_t i = 0; i < std::min(kCelulas, total); ++i)
                temporario_.AnteciparCelulas(selecionados[i]);
            for (std::size_t i = 0; i < std::min(kTextos, total); ++i)
                temporario_.AnteciparTextos(selecionados[i]);
            for (std::size_t i = 0; i < std::min(kChaves, total); ++i)
                montador_.AnteciparChaves(temporario_, selecionados[i]);
            for (std::size_t i = 0; i < total; ++i) {
                if (i + kCelulas < total) temporario_.AnteciparCelulas(selecionados[i + kCelulas]);
                if (i + kTextos < total) temporario_.AnteciparTextos(selecionados[i + kTextos]);
                if (i + kChaves < total)
                    montador_.AnteciparChaves(temporario_, selecionados[i + kChaves]);
                if (i + kLinhas < total)
                    montador_.AnteciparLinhas(temporario_, selecionados[i + kLinhas]);
                const std::uint32_t sel = selecionados[i];
                montador_.MontarProcesso(temporario_, sel, tracora);
                ++resultado.processos;
                // Built on the stack: the label changes once per process.
                char contador[40];
                const auto fim = std::to_chars(contador, contador + 20, resultado.processos).ptr;
                constexpr std::string_view kSufixo = " Processo(s)";
                std::memcpy(fim, kSufixo.data(), kSufixo.size());
                observador.DefinirRotulo(
                    Rotulo::Contador,
                    std::string_view(contador,
                                     static_cast<std::size_t>(fim - contador) + kSufixo.size()));
            }
        }
    } catch (const std::exception& erro) {
        resultado.falhou = true;
        resultado.erro = erro.what();
        log(linhas_log::ErroLeitura(identidade_, consignatario, arquivo, relogio_.Agora()));
    }
    return resultado;
}

}  // namespace tracora
