#include "transfer/arquivo_rastreamento.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "common/texto.h"

namespace tracora {

namespace {

// Field numbers of the tracking record, resolved once from their names.
struct Campos {
    const Esquema& e = EsquemaTracora();
    std::size_t Ix(std::string_view nome) const { return e.Indice(nome); }

    std::size_t registro = Ix("REGISTRO"), nomeImportador = Ix("NOMEIMPORTADOR"), data = Ix("DATA"),
                referencia = Ix("REFERENCIA"), tipoDecl = Ix("TIPODECL"),
                exportador = Ix("EXPORTADOR"), viaTransp = Ix("VIA_TRANSP"),
                veiculo = Ix("VEICULO"), posNavio = Ix("POS_NAVIO"), chegada = Ix("CHEGADA"),
                tipoDocs = Ix("TIPO_DOCS"), dtLiber = Ix("DT_LIBER"), emissao = Ix("EMISSAO"),
                numero = Ix("NUMERO"), recebto = Ix("RECEBTO"), house = Ix("HOUSE"),
                nrDta = Ix("NR_DTA"), dataDta = Ix("DATA_DTA"), vctoArm = Ix("VCTO_ARM"),
                tipoArze = Ix("TIPO_ARZE"), perArm = Ix("PER_ARM"), armazem = Ix("ARMAZEM"),
                nrDi = Ix("NR_DI"), dataDi = Ix("DATA_DI"), dtDesemb = Ix("DT_DESEMB"),
                dtFatura = Ix("DT_FATURA"), nrFatura = Ix("NR_FATURA"), numerPed = Ix("NUMER_PED"),
                numerSol = Ix("NUMER_SOL"), numerRec = Ix("NUMER_REC"), descrMerc = Ix("DESCRMERC"),
                qtdeEmbalagem = Ix("QTDE_EMBALAGEM"), embalagem = Ix("EMBALAGEM"),
                dtCarreg = Ix("DT_CARREG"), qtCarreg = Ix("QT_CARREG"), perdto = Ix("PERDTO"),
                canal = Ix("CANAL"), taxaDolar = Ix("TAXA_DOLAR"), demurrage = Ix("DEMURRAGE"),
                ultDesp = Ix("ULT_DESP"), ultObs = Ix("ULT_OBS"), ultFrase = Ix("ULTFRASE");
    std::array<std::size_t, 4> dtDesc{Ix("DT_DESC1"), Ix("DT_DESC2"), Ix("DT_DESC3"),
                                      Ix("DT_DESC4")};
    std::array<std::size_t, 4> qtDesc{Ix("QT_DESC1"), Ix("QT_DESC2"), Ix("QT_DESC3"),
                                      Ix("QT_DESC4")};
    // Items 41 to 48, in the order the line holds them.
    std::array<std::size_t, 8> valores{Ix("FOB_REAL"), Ix("FRT_REAL"), Ix("SEG_REAL"),
                                       Ix("CIF_REAL"), Ix("FOB_US"),   Ix("FRT_US"),
                                       Ix("SEG_US"),   Ix("CIF_US")};
    std::size_t despesa1 = Ix("DESPESA1"), obs1 = Ix("OBS1"), frase1 = Ix("FRASE1");
};

const Campos& C() {
    static const Campos campos;
    return campos;
}

constexpr std::string_view kTransporte[] = {
    "AÉREA"_cp,   "MARÍTIMA"_cp, "RODOVIÁRIA"_cp,     "FERROVIÁRIA"_cp,   "POSTAL"_cp,
    "FLUVIAL"_cp, "LACUSTRE"_cp, "MEIOS PRÓPRIOS"_cp, "TUBO CONDUTOR"_cp, "ENTRADA FICTA"_cp};
constexpr std::string_view kPosicaoNavio[] = {"-ENTRADO", "-ESPERADO", "-BARRA"};
constexpr std::string_view kDocumento[] = {"AWB",       "AWB",       "HOUSE AWB", "DSIC",
                                           "B/L",       "HOUSE B/L", "COMAT B/L", "RWB",
                                           "HOUSE RWB", "TIF/DTA"};
constexpr std::string_view kCanal[] = {
    R"(<font color="#008000" size="1" face="Arial"><B>VERDE</B></font>)",
    R"(<font color="#d5ca06" size="1" face="Arial"><B>AMARELO</B></font>)",
    R"(<font color="#ff0000" size="1" face="Arial"><B>VERMELHO</B></font>)",
    R"(<font color="#8f8f8f" size="1" face="Arial"><B>CINZA</B></font>)",
    R"(<font color="#000000" size="1" face="Arial"><B>SELADUANA</B></font>)",
    ""};

std::string SemBrancos(std::string_view s) {
    return RemoverSeparador(s, ' ');
}

// Whether the text is empty once its blanks are removed.
bool SoBrancos(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// Leading and trailing characters of codes 0 to 32 removed, as Aparar does, eight blanks at a
// time: the fields of a line end in long runs of blanks.
std::string_view ApararCampo(std::string_view s) {
    constexpr std::uint64_t kBrancos = 0x2020202020202020ULL;
    std::size_t f = s.size();
    while (f >= 8) {
        std::uint64_t bloco;
        std::memcpy(&bloco, s.data() + f - 8, 8);
        if (bloco != kBrancos) break;
        f -= 8;
    }
    return Aparar(s.substr(0, f));
}

// A whole number as a Delphi program reads one: blanks before it, an optional sign, digits,
// nothing after them (a trailing blank too makes it no number).
std::optional<long long> InteiroDelphi(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = 0;
    const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || erro != std::errc() || fim != s.data() + s.size()) return std::nullopt;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return v;
}

// The table's text for a code, or nothing when the code is no whole number or not in the table.
template <std::size_t N>
std::optional<std::string_view> DaTabela(const std::string_view (&tabela)[N],
                                         std::optional<long long> codigo, long long primeiro) {
    if (!codigo || *codigo < primeiro || *codigo >= primeiro + static_cast<long long>(N))
        return std::nullopt;
    return tabela[*codigo - primeiro];
}

// The bytes of one line, written straight into memory of its own (on the stack for all but the
// longest lines) and appended to the output in one piece: no temporary text per item.
class Escrita {
  public:
    Escrita() = default;
    Escrita(const Escrita&) = delete;
    Escrita& operator=(const Escrita&) = delete;

    // Room for `n` more bytes; the pointer is where they go, valid until the next call.
    char* Garantir(std::size_t n) {
        if (static_cast<std::size_t>(fim_ - p_) < n) Crescer(n);
        return p_;
    }
    void Avancar(char* ate) { p_ = ate; }
    void Bytes(std::string_view b) {
        char* d = Garantir(b.size());
        if (!b.empty()) std::memcpy(d, b.data(), b.size());  // an unset field's view has no data
        p_ = d + b.size();
    }
    void Byte(char c) {
        char* d = Garantir(1);
        *d = c;
        p_ = d + 1;
    }
    void Item(std::string_view texto) {
        char* d = Garantir(texto.size() + 1);
        if (!texto.empty()) std::memcpy(d, texto.data(), texto.size());
        d[texto.size()] = '|';
        p_ = d + texto.size() + 1;
    }
    std::size_t Escritos() const { return static_cast<std::size_t>(p_ - inicio_); }
    void Recuar() { --p_; }
    std::string_view Texto() const { return {inicio_, Escritos()}; }

  private:
    void Crescer(std::size_t n) {
        const std::size_t usados = Escritos();
        const std::size_t capacidade =
            std::max(2 * static_cast<std::size_t>(fim_ - inicio_), usados + n);
        auto novo = std::make_unique_for_overwrite<char[]>(capacidade);
        std::memcpy(novo.get(), inicio_, usados);
        heap_ = std::move(novo);
        inicio_ = heap_.get();
        p_ = inicio_ + usados;
        fim_ = inicio_ + capacidade;
    }

    char pilha_[16384];
    std::unique_ptr<char[]> heap_;
    char* inicio_ = pilha_;
    char* p_ = pilha_;
    char* fim_ = pilha_ + sizeof pilha_;
};

// dd/mm/yyyy; the civil date from the day number as in H. Hinnant's days-to-civil algorithm.
char* CalcularData(char* d, Data data) {
    const std::int64_t z = std::int64_t{data.Dias()} + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dia = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mes = mp < 10 ? mp + 3 : mp - 9;
    const auto ano = static_cast<unsigned>(static_cast<std::int64_t>(yoe) + era * 400 + (mes <= 2));
    d[0] = static_cast<char>('0' + dia / 10);
    d[1] = static_cast<char>('0' + dia % 10);
    d[2] = '/';
    d[3] = static_cast<char>('0' + mes / 10);
    d[4] = static_cast<char>('0' + mes % 10);
    d[5] = '/';
    d[6] = static_cast<char>('0' + ano / 1000 % 10);
    d[7] = static_cast<char>('0' + ano / 100 % 10);
    d[8] = static_cast<char>('0' + ano / 10 % 10);
    d[9] = static_cast<char>('0' + ano % 10);
    return d + 10;
}

// The same, remembered: the dates of a transfer fall on a few hundred days, and each line holds
// about twenty. One table per thread, a slot per day number modulo its size.
char* EscreverData(char* d, Data data) {
    struct Lembrada {
        std::int32_t dias;
        bool usada;
        char texto[10];
    };
    thread_local std::array<Lembrada, 1024> lembradas{};
    Lembrada& l = lembradas[static_cast<std::uint32_t>(data.Dias()) % lembradas.size()];
    if (!l.usada || l.dias != data.Dias()) {
        CalcularData(l.texto, data);
        l.dias = data.Dias();
        l.usada = true;
    }
    std::memcpy(d, l.texto, sizeof l.texto);
    return d + sizeof l.texto;
}

// Money (2 decimals) or rate (8), as FormatarMoeda and FormatarTaxa write them: rounded half away
// from zero on the stored decimal, grouped by ".", "," before the decimals, no sign on a value
// that rounds to zero. Those two remain the reference; a value outside what the integer path
// holds goes to them.
void EscreverNumero(Escrita& e, Decimal v, int casas) {
    // 10^escala within 64 bits, and the scaled magnitude too: otherwise the reference.
    constexpr int kMaxEscala = 18;
    const bool negativo = v.unidades < 0;
    std::uint64_t m = negativo ? 0 - static_cast<std::uint64_t>(v.unidades)
                               : static_cast<std::uint64_t>(v.unidades);
    if (v.escala < 0 || v.escala > kMaxEscala ||
        (v.escala < casas && m > UINT64_MAX / 100000000u)) {
        e.Bytes(casas == 2 ? FormatarMoeda(v) : FormatarTaxa(v));
        return;
    }
    std::uint64_t potencia = 1;
    for (int i = 0; i < std::abs(v.escala - casas); ++i) potencia *= 10;
    if (v.escala > casas) {
        const std::uint64_t resto = m % potencia;
        m /= potencia;
        if (resto >= potencia - resto) ++m;  // half away from zero
    } else {
        m *= potencia;
    }
    // The digits from the last, two at a time.
    static constexpr char kPares[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
        "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
        "888990919293949596979899";
    char digitos[24];
    int n = 0;
    for (; m >= 100; m /= 100) {
        const std::size_t par = 2 * (m % 100);
        digitos[n++] = kPares[par + 1];
        digitos[n++] = kPares[par];
    }
    if (m >= 10) {
        digitos[n++] = kPares[2 * m + 1];
        digitos[n++] = kPares[2 * m];
    } else {
        digitos[n++] = static_cast<char>('0' + m);
    }
    const bool zero = n == 1 && digitos[0] == '0';
    while (n < casas + 1) digitos[n++] = '0';
    char* t = e.Garantir(48);
    if (negativo && !zero) *t++ = '-';
    const int inteiros = n - casas;
    for (int i = 0; i < inteiros; ++i) {
        if (i > 0 && (inteiros - i) % 3 == 0) *t++ = '.';
        *t++ = digitos[n - 1 - i];
    }
    *t++ = ',';
    for (int i = casas - 1; i >= 0; --i) *t++ = digitos[i];
    e.Avancar(t);
}

class Linha {
  public:
    Linha(const ConjuntoTracora& t, std::size_t reg, Escrita& e) : t_(t), reg_(reg), e_(e) {}

    void Item(std::string_view texto) { e_.Item(texto); }
    void Texto(std::size_t campo) { e_.Item(ApararCampo(t_.LerTexto(reg_, campo))); }
    void Bruto(std::size_t campo) { e_.Item(t_.LerTexto(reg_, campo)); }
    // The date, when there is one.
    void SoData(std::size_t campo) {
        if (const auto d = t_.LerData(reg_, campo)) e_.Avancar(EscreverData(e_.Garantir(10), *d));
    }
    void DataItem(std::size_t campo) {
        SoData(campo);
        e_.Byte('|');
    }
    // The number, when the field is set.
    void Inteiro(std::size_t campo) {
        if (t_.Vazio(reg_, campo)) return;
        char* d = e_.Garantir(12);
        e_.Avancar(std::to_chars(d, d + 12, t_.LerInteiro(reg_, campo)).ptr);
    }
    void InteiroItem(std::size_t campo) {
        Inteiro(campo);
        e_.Byte('|');
    }
    void NumeroItem(long long n) {
        char* d = e_.Garantir(21);
        char* fim = std::to_chars(d, d + 20, n).ptr;
        *fim = '|';
        e_.Avancar(fim + 1);
    }

    std::string_view Ler(std::size_t campo) const { return t_.LerTexto(reg_, campo); }
    bool Vazio(std::size_t campo) const { return t_.Vazio(reg_, campo); }
    std::int32_t LerInteiro(std::size_t campo) const { return t_.LerInteiro(reg_, campo); }
    Escrita& Saida() { return e_; }

  private:
    const ConjuntoTracora& t_;
    std::size_t reg_;
    Escrita& e_;
};

// The text without its blanks, for the short coded fields: on the stack.
class SemBrancosCurto {
  public:
    explicit SemBrancosCurto(std::string_view s) {
        if (s.size() > sizeof curto_) {
            longo_ = SemBrancos(s);
            texto_ = longo_;
            return;
        }
        std::size_t n = 0;
        for (const char c : s)
            if (c != ' ') curto_[n++] = c;
        texto_ = std::string_view(curto_, n);
    }
    std::string_view Texto() const { return texto_; }

  private:
    char curto_[32];
    std::string longo_;
    std::string_view texto_;
};

// What an order number read as a number begins with: a sign, a digit or the decimal comma.
bool PodeComecarNumero(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ',';
}

// Item 38: the warehouse deadline.
void PrazoArmazem(Escrita& e, std::string_view perdto) {
    const SemBrancosCurto semBrancos(perdto);
    if (semBrancos.Texto().empty()) {
        e.Item("");
    } else if (perdto.size() >= 3 && perdto[2] == '/') {
        e.Bytes("VENCIDO EM ");
        e.Item(perdto);
    } else {
        e.Bytes("FALTAM ");
        e.Bytes(semBrancos.Texto());
        e.Item(" DIAS");
    }
}

// Item 27: the order number. A text that cannot begin a number, the commonest form, is written
// here directly without its blanks, as FormatarPedido would write it; the rest goes through it.
void Pedido(Escrita& e, std::string_view numerPed) {
    const std::size_t desde = numerPed.find_first_not_of(' ');
    if (desde == std::string_view::npos || PodeComecarNumero(numerPed[desde])) {
        e.Item(FormatarPedido(numerPed));
        return;
    }
    char* d = e.Garantir(numerPed.size() + 1);
    for (const char c : numerPed)
        if (c != ' ') *d++ = c;
    *d++ = '|';
    e.Avancar(d);
}

// The repeated groups behind item 50: slots 1 to the count, never past the record's slots.
int SlotsAte(std::int32_t contagem, int slots) {
    return std::clamp<std::int32_t>(contagem, 0, slots);
}

void Despesas(Linha& l) {
    const Campos& c = C();
    if (l.Vazio(c.ultDesp)) {
        l.Saida().Bytes("|-|");
        return;
    }
    for (int i = 0; i < SlotsAte(l.LerInteiro(c.ultDesp), kSlotsDespesa); ++i)
        l.Saida().Bytes(ApararCampo(l.Ler(c.despesa1 + i)));
    l.Saida().Bytes("-|");
}

// Observations and phrases: the texts joined by "|" straight onto the line; `fecho` follows a
// non-empty join, `vazio` stands for an empty one.
void Juntar(Linha& l, std::size_t primeiro, int n, std::string_view fecho, std::string_view vazio) {
    Escrita& e = l.Saida();
    const std::size_t inicio = e.Escritos();
    for (int i = 0; i < n; ++i) e.Item(ApararCampo(l.Ler(primeiro + i)));
    if (e.Escritos() > inicio) e.Recuar();
    if (e.Escritos() > inicio)
        e.Bytes(fecho);
    else
        e.Bytes(vazio);
}

// The expense group, then the observation group.
void DespesasObservacoes(Linha& l) {
    const Campos& c = C();
    Despesas(l);
    if (l.Vazio(c.ultObs))
        l.Saida().Bytes("|-|");
    else
        Juntar(l, c.obs1, SlotsAte(l.LerInteiro(c.ultObs), kSlotsObs), "|-|", "-|");
}

// The phrase group, last on the line.
void Frases(Linha& l) {
    const Campos& c = C();
    if (!l.Vazio(c.ultFrase))
        Juntar(l, c.frase1, SlotsAte(l.LerInteiro(c.ultFrase), kSlotsFrase), "", "");
}

}  // namespace

std::string FormatarPedido(std::string_view numerPed) {
    if (SoBrancos(numerPed)) return " -0- ";
    const std::string semBrancos = SemBrancos(numerPed);
    // The number is read from the text as held: blanks around it, none inside ("12 345" is a
    // reference, written without its blanks, not an amount).
    const std::size_t desde = numerPed.find_first_not_of(' ');
    const std::string_view t = numerPed.substr(desde, numerPed.find_last_not_of(' ') + 1 - desde);
    // optional sign, digits with one "," decimal separator, optional exponent
    std::size_t i = 0;
    bool negativo = false;
    if (t[i] == '+' || t[i] == '-') negativo = t[i++] == '-';
    std::string inteiros, fracao;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') inteiros += t[i++];
    if (i < t.size() && t[i] == ',') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') fracao += t[i++];
    }
    long long expoente = 0;
    bool ok = !(inteiros.empty() && fracao.empty());
    if (ok && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool expNegativo = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegativo = t[i++] == '-';
        const std::size_t inicio = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && expoente < 100000)
            expoente = expoente * 10 + (t[i++] - '0');
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        ok = i > inicio;
        if (expNegativo) expoente = -expoente;
    }
    if (!ok || i != t.size()) return semBrancos;

    // Shift the decimal point by the exponent, keeping the digits exact.
    std::string digitos = inteiros + fracao;
    long long pontoEm = static_cast<long long>(inteiros.size()) + expoente;
    const auto primeiro = digitos.find_first_not_of('0');
    // The broker's Windows program read it as an 80-bit extended float: beyond the largest one,
    // about 1.18973E4932 (4,933 integer digits), the text is no number.
    if (primeiro != std::string::npos) {
        const long long inteiros = pontoEm - static_cast<long long>(primeiro);
        if (inteiros > 4933 ||
            (inteiros == 4933 && digitos.compare(primeiro, 21, "118973149535723176502") > 0))
            return semBrancos;
    }
    if (primeiro == std::string::npos || pontoEm < -3)
        return FormatarNumeroDigitos(negativo, "0", "", 2);
    if (pontoEm < 0) {
        digitos.insert(0, static_cast<std::size_t>(-pontoEm), '0');
        pontoEm = 0;
    }
    if (pontoEm > static_cast<long long>(digitos.size()))
        digitos.append(pontoEm - digitos.size(), '0');
    const auto corte = static_cast<std::size_t>(pontoEm);
    return FormatarNumeroDigitos(negativo, std::string_view(digitos).substr(0, corte),
                                 std::string_view(digitos).substr(corte), 2);
}

void GravarRegistro(const ConjuntoTracora& tracora, std::size_t reg, std::string& saida) {
    const Campos& c = C();
    if (Aparar(tracora.LerTexto(reg, c.registro)) == kMarcador) return;
    Escrita e;
    Linha l(tracora, reg, e);

    l.Texto(c.registro);
    l.Texto(c.nomeImportador);
    l.DataItem(c.data);
    l.Texto(c.referencia);
    l.Texto(c.tipoDecl);
    l.Texto(c.exportador);
    // 7: means of transport
    if (SoBrancos(l.Ler(c.viaTransp)))
        l.Item("");
    else
        l.Item(DaTabela(kTransporte, InteiroDelphi(l.Ler(c.viaTransp)), 1).value_or(""));
    l.Bruto(c.veiculo);
    // 9: arrival date qualified by the vessel's position
    if (SoBrancos(l.Ler(c.posNavio))) {
        l.Item("");
    } else if (const auto sufixo = DaTabela(kPosicaoNavio, InteiroDelphi(l.Ler(c.posNavio)), 1)) {
        l.SoData(c.chegada);
        l.Item(*sufixo);
    } else {
        l.Item("");
    }
    // 10: transport document
    const SemBrancosCurto tipoDocs(l.Ler(c.tipoDocs));
    l.Item(tipoDocs.Texto().empty()
               ? ""
               : DaTabela(kDocumento, InteiroDelphi(tipoDocs.Texto()), 0).value_or(""));
    l.DataItem(c.dtLiber);
    l.DataItem(c.emissao);
    l.Texto(c.numero);
    l.DataItem(c.recebto);
    l.Texto(c.house);
    l.Texto(c.nrDta);
    l.DataItem(c.dataDta);
    l.Item(" - ");
    l.DataItem(c.vctoArm);
    l.Texto(c.tipoArze);
    l.Texto(c.perArm);
    l.Texto(c.armazem);
    l.Texto(c.nrDi);
    l.DataItem(c.dataDi);
    l.DataItem(c.dtDesemb);
    // 26: invoice
    if (!l.Vazio(c.dtFatura)) {
        l.SoData(c.dtFatura);
        e.Bytes(" - ");
        l.Inteiro(c.nrFatura);
    }
    e.Byte('|');
    Pedido(e, l.Ler(c.numerPed));
    l.DataItem(c.numerSol);
    l.DataItem(c.numerRec);
    l.Texto(c.descrMerc);
    l.InteiroItem(c.qtdeEmbalagem);
    l.Texto(c.embalagem);
    // 33 and 34: the last discharge and its date
    int ultima = 4;
    while (ultima > 1 && l.Vazio(c.dtDesc[ultima - 1])) --ultima;
    l.NumeroItem(ultima);
    l.DataItem(c.dtDesc[ultima - 1]);
    long long descarregado = 0;
    for (const std::size_t q : c.qtDesc) descarregado += l.LerInteiro(q);
    l.NumeroItem(descarregado);
    l.DataItem(c.dtCarreg);
    l.InteiroItem(c.qtCarreg);
    PrazoArmazem(e, l.Ler(c.perdto));
    // 39: customs channel
    if (SoBrancos(l.Ler(c.canal)))
        l.Item("");
    else
        l.Item(DaTabela(kCanal, InteiroDelphi(l.Ler(c.canal)), 1).value_or(""));
    l.DataItem(c.numerSol);
    for (const std::size_t v : c.valores) {
        EscreverNumero(e, tracora.LerDecimal(reg, v), 2);
        e.Byte('|');
    }
    EscreverNumero(e, tracora.LerDecimal(reg, c.taxaDolar), 8);
    e.Byte('|');
    l.DataItem(c.demurrage);

    if (const ConjuntoTracora::Grupos* grupos = tracora.GruposDe(reg)) {
        e.Bytes(grupos->despesas);
        e.Bytes(grupos->frases);
    } else {
        DespesasObservacoes(l);
        Frases(l);
    }
    e.Bytes("\r\n");
    saida.append(e.Texto());
}

void GravarGruposDespesas(const ConjuntoTracora& tracora, std::size_t reg, std::string& saida) {
    Escrita e;
    Linha l(tracora, reg, e);
    DespesasObservacoes(l);
    saida.append(e.Texto());
}

void GravarGruposFrases(const ConjuntoTracora& tracora, std::size_t reg, std::string& saida) {
    Escrita e;
    Linha l(tracora, reg, e);
    Frases(l);
    saida.append(e.Texto());
}

}  // namespace tracora
