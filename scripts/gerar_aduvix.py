#!/usr/bin/python3
"""Writes a sample Aduvix folder: the eleven dBase III tables Tracora reads, filled with
deterministic, realistic data, and clientes.json with the clients a control panel would hold.

    gerar_aduvix.py --pasta DIR [--processos N] [--clientes M] [--semente S] [--hoje AAAA-MM-DD]
                    [--escritor dbf|bruto] [--colisoes] [--painel-sql ARQ --login L --senha S]

M is the number of clients; about one in seven has two importer codes. Each process has about
three RIADIC rows. `--colisoes` adds what trips a lookup: codes that are prefixes of others ahead
of them in file order, unpadded process numbers (24/1, 24/10), the same key twice, deleted rows
in every table, keys with blanks around them, lower-case copies, blank and oversized counts.
`--painel-sql` also writes the SQL of a control panel holding one broker and these clients.

The default writer is Debian's python3-dbf; `bruto` is a small writer of its own, much faster,
for the benchmark's large folders. Both write dBase III with .DBT memo files.
"""
import argparse
import datetime
import json
import os
import random
import struct

# Field layouts: (name, type, length, decimals).
def C(n, l): return (n, 'C', l, 0)
def N(n, l, d=0): return (n, 'N', l, d)
def D(n): return (n, 'D', 8, 0)
def M(n): return (n, 'M', 10, 0)

LAYOUTS = {
    'CONFCEX': [N('RI_CONTRFO', 1), N('RI_DIASFOL', 4), C('EMPRESA', 40)],
    'RIREGI': [
        C('REGISTRO', 12), C('REFERENCIA', 15), C('IMPORTADOR', 6), C('CONSIG', 6), C('TIPODECL', 2),
        D('DT_DESEMB'), D('DATA'), D('CHEGADA'), C('VIA_TRANSP', 2), C('ARMAZEM', 3),
        N('FOB_REAL', 15, 2), N('FOB_US', 15, 2), N('FRT_REAL', 15, 2), N('FRT_US', 15, 2),
        N('SEG_REAL', 15, 2), N('SEG_US', 15, 2), N('CIF_REAL', 15, 2), N('CIF_US', 15, 2),
        C('CODVEIC', 4), C('TIPO_DOCS', 1), C('NUMERO', 18), C('HOUSE', 18), D('EMISSAO'), C('NR_DTA', 10),
        D('DATA_DTA'), C('NUMER_PED', 27), D('NUMER_SOL'), D('NUMER_REC'), C('TIPO_ARM', 1), C('NR_DI', 12),
        D('DATA_DI'), C('DESCRMERC', 30), D('VCTO_ARM'), C('POS_NAVIO', 1), C('PER_ARM', 1), D('DT_CARREG'),
        N('QT_CARREG', 7), D('DT_DESC1'), D('DT_DESC2'), D('DT_DESC3'), D('DT_DESC4'), N('QT_DESC1', 7),
        N('QT_DESC2', 7), N('QT_DESC3', 7), N('QT_DESC4', 7), C('PERDTO', 3), C('CANAL', 1), D('DEMURRAGE'),
        D('DT_LIBER'), D('RECEBTO'), D('DT_FATURA'), N('NR_FATURA', 7), N('TAXA_DOLAR', 16, 9),
        C('VEICULO', 30), D('ENTR_MERC'), M('HISTORICO'),
    ],
    'RIREG4': [C('REGISTRO', 12), N('QTDE', 5), C('TIPO', 3), N('PESO', 12, 3)],
    'RIIMPO': [C('CODIGO', 6), C('NOME', 60), C('NOME_RES', 60), C('CNPJ', 18)],
    'RIDECL': [C('CODIGO', 2), C('DESCRICAO', 40)],
    'RIFABR': [C('CODIGO', 6), C('NOME', 40), C('PAIS', 3)],
    'RIADIC': [C('REGISTRO', 12), C('ADICAO', 3), C('EXPORT', 6), C('NCM', 8)],
    'RIARZE': [C('CODIGO', 3), C('TIPO_ARZE', 15), C('DESCRICAO', 40)],
    'RIEMBA': [C('CODIGO', 3), C('DESCRICAO', 40)],
    'RIFRSE': [C('REGISTRO', 12), N('ULTFRASE', 3)] + [C('FRASE%d' % i, 60) for i in range(1, 51)],
    'RINMRO': [C('REGISTRO', 12), N('ULT_DESP', 3)] + [C('DESPESA%d' % i, 60) for i in range(1, 31)]
              + [N('ULT_OBS', 3)] + [C('OBS%d' % i, 65) for i in range(1, 11)] + [M('NOTAS')],
}

DECLARACOES = [('01', 'DIRETA'), ('02', 'ADMISSAO TEMPORARIA'), ('03', 'ENTREPOSTO'), ('05', 'DRAWBACK'),
               ('10', 'CONSUMO E ADMISSAO')]
ARMAZENS = [('12', 'PORTO SECO', 'PORTO SECO CAMPINAS'), ('101', 'ALFANDEGADO', 'TECON SANTOS'),
            ('7', 'AEROPORTO', 'TECA VIRACOPOS'), ('33', 'ZONA PRIMARIA', 'BANDEIRANTES DEICMAR')]
EMBALAGENS = [('1', 'CAIXA'), ('2', 'PALLET'), ('3', 'CONTAINER 20'), ('4', 'CONTAINER 40'),
              ('15', 'FARDO'), ('150', 'ENGRADADO')]
FRASES = ['DOCUMENTOS RECEBIDOS', 'AGUARDANDO CHEGADA DA CARGA', 'CARGA PRESENCA CARREGADA',
          'DI REGISTRADA', 'PARAMETRIZADO CANAL VERDE', 'DESEMBARACO EFETUADO',
          'AGUARDANDO FATURAMENTO', 'MERCADORIA ENTREGUE', 'LICENCA DE IMPORTACAO DEFERIDA',
          'AGUARDANDO NUMERARIO DO CLIENTE', 'ICMS RECOLHIDO', 'CARREGAMENTO PROGRAMADO']
DESPESAS = ['FRETE INTERNACIONAL', 'ARMAZENAGEM', 'CAPATAZIA', 'SDA', 'DESPACHANTE', 'AFRMM',
            'SISCOMEX', 'ICMS', 'TRANSPORTE RODOVIARIO', 'LIBERACAO BL']
NOMES = ['ACME', 'BRASIL', 'SUL', 'NORTE', 'PAULISTA', 'ATLANTICO', 'TROPICAL', 'CENTRAL', 'UNIAO',
         'SÃO JOSÉ', 'PIONEIRA', 'ALIANÇA', 'ESTRELA', 'NACIONAL', 'AMERICANA']
RAMOS = ['IMPORTADORA', 'COMERCIO', 'INDUSTRIA', 'DISTRIBUIDORA', 'TEXTIL', 'QUIMICA', 'ALIMENTOS']
VEICULOS = ['MSC ANNA', 'MAERSK SEOUL', 'CMA CGM RIO', 'LATAM CARGO', 'LUFTHANSA CARGO', 'HAMBURG SUD']


class EscritorBruto:
    """dBase III writer of its own: header, field table, fixed rows, memo blocks of 512 bytes."""

    def __init__(self, caminho, campos):
        self.caminho, self.campos = caminho, campos
        self.tamanho = 1 + sum(c[2] for c in campos)
        self.memo = any(c[1] == 'M' for c in campos)
        self.dbf = open(caminho, 'wb')
        self.dbf.write(b'\0' * (32 + 32 * len(campos) + 1))
        self.linhas = 0
        if self.memo:
            self.dbt = open(caminho[:-4] + '.DBT', 'wb')
            self.dbt.write(b'\0' * 512)
            self.bloco = 1

    def _memo(self, texto):
        if not texto:
            return b' ' * 10
        dados = texto.encode('cp1252') + b'\x1a\x1a'
        dados += b'\0' * (-len(dados) % 512)
        bloco = self.bloco
        self.dbt.write(dados)
        self.bloco += len(dados) // 512
        return ('%10d' % bloco).encode()

    def append(self, valores, excluida=False):
        linha = bytearray(b'*' if excluida else b' ')
        for (nome, tipo, tam, dec), v in zip(self.campos, valores):
            if tipo == 'M':
                linha += self._memo(v)
            elif v is None or v == '':
                linha += b' ' * tam
            elif tipo == 'C':
                linha += v.encode('cp1252')[:tam].ljust(tam, b' ')
            elif tipo == 'D':
                linha += v.strftime('%Y%m%d').encode()
            else:
                texto = ('%.*f' % (dec, v)) if not isinstance(v, str) else v
                linha += texto.encode().rjust(tam, b' ')[:tam]
        self.dbf.write(bytes(linha))
        self.linhas += 1

    def close(self):
        self.dbf.write(b'\x1a')
        hoje = datetime.date.today()
        cabecalho = struct.pack('<BBBBIHH20x', 0x83 if self.memo else 0x03, hoje.year - 1900, hoje.month,
                                hoje.day, self.linhas, 32 + 32 * len(self.campos) + 1, self.tamanho)
        tabela = b''
        for nome, tipo, tam, dec in self.campos:
            tabela += struct.pack('<11sc4xBB14x', nome.encode(), tipo.encode(), tam, dec)
        self.dbf.seek(0)
        self.dbf.write(cabecalho + tabela + b'\r')
        self.dbf.close()
        if self.memo:
            self.dbt.seek(0)
            self.dbt.write(struct.pack('<I', self.bloco))
            self.dbt.close()


class EscritorDbf:
    """The same rows through Debian's python3-dbf."""

    def __init__(self, caminho, campos):
        import dbf
        self.dbf = dbf
        especificacao = '; '.join(
            '%s %s' % (n, {'C': 'C(%d)' % l, 'N': 'N(%d,%d)' % (l, d), 'D': 'D', 'M': 'M'}[t])
            for n, t, l, d in campos)
        self.tabela = dbf.Table(caminho, especificacao, dbf_type='db3', codepage='cp1252')
        self.tabela.open(dbf.READ_WRITE)
        self.caminho, self.campos = caminho, campos
        self.linhas = 0
        self.comBrancos = []

    def append(self, valores, excluida=False):
        convertidos = tuple(None if v == '' and t in 'DN' else v for (n, t, l, d), v in zip(self.campos, valores))
        self.tabela.append(convertidos)
        if excluida:
            self.dbf.delete(self.tabela[-1])
        deslocamento = 1
        for (n, t, l, d), v in zip(self.campos, valores):
            if t == 'C' and isinstance(v, str) and v[:1] == ' ':
                self.comBrancos.append((self.linhas, deslocamento, v.encode('cp1252')[:l].ljust(l, b' ')))
            deslocamento += l
        self.linhas += 1

    def close(self):
        self.tabela.close()
        # python3-dbf names the memo file after the table in lower case; Aduvix keeps upper case.
        base = os.path.splitext(self.tabela.filename)[0]
        for ext in ('.dbt', '.DBT'):
            if os.path.exists(base + ext) and ext != '.DBT':
                os.replace(base + ext, base + '.DBT')
        # python3-dbf strips the blanks before a text; Aduvix keeps them (codes aligned to the
        # right), so those values are written over in place.
        if self.comBrancos:
            with open(self.caminho, 'r+b') as f:
                cabecalho = f.read(12)
                tamCabecalho = int.from_bytes(cabecalho[8:10], 'little')
                tamLinha = int.from_bytes(cabecalho[10:12], 'little')
                for linha, deslocamento, valor in self.comBrancos:
                    f.seek(tamCabecalho + linha * tamLinha + deslocamento)
                    f.write(valor)


class Gerador:
    def __init__(self, args):
        self.r = random.Random(args.semente)
        self.hoje = datetime.date.fromisoformat(args.hoje) if args.hoje else datetime.date.today()
        self.args = args

    def data(self, dias_max=150, vazia=0.0):
        if self.r.random() < vazia:
            return None
        return self.hoje - datetime.timedelta(days=self.r.randint(-20, dias_max))

    def valor(self, maximo):
        return round(self.r.uniform(0, maximo), 2)

    def gerar(self):
        a, r = self.args, self.r
        col = a.colisoes
        os.makedirs(a.pasta, exist_ok=True)
        Escritor = EscritorBruto if a.escritor == 'bruto' else EscritorDbf

        def tabela(nome):
            return Escritor(os.path.join(a.pasta, nome + '.DBF'), LAYOUTS[nome])

        def apagada():
            # With collisions every table has deleted rows, often ahead of a visible twin.
            return col and r.random() < 0.05

        t = tabela('CONFCEX')
        t.append((1, a.dias, 'DESPACHOS MODELO LTDA'))
        t.close()

        # Code tables. With collisions: a longer code ahead of its prefix (010 before 01, 120
        # before 12), a deleted row ahead of a visible one, the same code twice.
        declaracoes = DECLARACOES + ([('1', 'REGIME UM'), ('0', 'ZERO')] if col else [])
        armazens = ARMAZENS + ([('120', 'RECINTO', 'CLIA CAMPINAS'), ('1', 'RECINTO', 'PORTO UM')] if col else [])
        embalagens = EMBALAGENS
        if col:
            declaracoes = [('10', 'CONSUMO E ADMISSAO')] + [d for d in declaracoes if d[0] != '10']
            armazens = [armazens[-2]] + armazens[:-2] + [armazens[-1], ('12', 'OUTRO', 'SEGUNDO PORTO SECO')]
            embalagens = [('150', 'ENGRADADO')] + [e for e in EMBALAGENS if e[0] != '150'] + [('1', 'CAIXA GRANDE')]
        for nome, linhas in (('RIDECL', declaracoes), ('RIARZE', armazens), ('RIEMBA', embalagens)):
            t = tabela(nome)
            for linha in linhas:
                if apagada():
                    t.append((linha[0],) + tuple('APAGADA' for _ in linha[1:]), True)
                t.append(linha)
            t.close()

        fabricantes = ['%06d' % (500 + i) for i in range(max(20, a.processos // 50))]
        t = tabela('RIFABR')
        for codigo in fabricantes:
            if apagada():
                t.append((codigo, 'APAGADA', 'XXX'), True)
            t.append((codigo, '%s %s EXPORT CO' % (r.choice(NOMES), r.choice(['GMBH', 'LTD', 'INC', 'SPA'])),
                      r.choice(['DEU', 'CHN', 'USA', 'ITA'])))
        if col:
            for codigo in r.sample(fabricantes, len(fabricantes) // 10):
                t.append((codigo, 'SEGUNDO %s' % codigo, 'BRA'))
        t.close()

        # Clients: most with one importer code, some with two, some by consignee. With collisions
        # some codes carry a letter, and RIIMPO may hold it in lower case only.
        importadores, clientes = [], []
        for i in range(a.clientes):
            codigos = []
            for _ in range(2 if r.random() < 0.15 else 1):
                n = len(importadores)
                codigos.append('A%05d' % n if col and r.random() < 0.1 else '%06d' % (100 + n))
                importadores.append(codigos[-1])
            clientes.append({'nome': 'CLIENTE %s' % codigos[0], 'arquivo': ';'.join(codigos),
                             'consignatario': None, 'email': 'cliente%s@exemplo.com.br' % codigos[0]})
        t = tabela('RIIMPO')
        for codigo in importadores:
            nome = '%s %s LTDA' % (r.choice(RAMOS), r.choice(NOMES))
            cnpj = '%02d.%03d.%03d/0001-%02d' % tuple(r.randint(0, 99) for _ in range(4))
            if apagada():
                t.append((codigo, 'APAGADA', 'APAGADA', cnpj), True)
            if col and codigo[0] == 'A' and r.random() < 0.5:
                t.append((codigo.lower(), nome, 'MINUSCULA ' + nome[:40], cnpj))
                if r.random() < 0.5:
                    continue
            t.append((codigo, nome, nome[:40], cnpj))
        t.close()
        for c in clientes[::7]:
            c['consignatario'] = c['arquivo'].split(';')[0][-4:].rjust(6, '0')
        for c in clientes[3::11]:
            c['email'] = ''
        if col:
            clientes[1::13] = [dict(c, arquivo=c['arquivo'] + ';;') for c in clientes[1::13]]

        riregi, rireg4, riadic, rifrse, rinmro = (tabela(n) for n in ('RIREGI', 'RIREG4', 'RIADIC', 'RIFRSE', 'RINMRO'))
        consignatarios = {c['arquivo'].split(';')[0]: c['consignatario'] for c in clientes if c['consignatario']}
        for n in range(1, a.processos + 1):
            if col:
                # Unpadded numbers: 24/1 is a prefix of 24/10 and 24/100; a few carry a letter.
                registro = '%02d%s/%d' % (self.hoje.year % 100 - (n % 3), 'A' if n % 7 == 0 else '', n)
                if n == 5:
                    registro = ''
            else:
                registro = '%02d/%05d' % (self.hoje.year % 100 - (n % 3), n)
            imp = r.choice(importadores)
            consig = consignatarios.get(imp, '') if r.random() < 0.8 else ''
            excluida = r.random() < (0.05 if col else 0.01)
            fob = self.valor(250000)
            frt, seg = self.valor(fob * 0.1 + 1), self.valor(fob * 0.01 + 1)
            taxa = round(r.uniform(4.8, 5.6), 9)
            desemb = self.data(200, 0.3)
            descargas = [self.data(100, 0.0) for _ in range(r.randint(0, 4))] + [None] * 4
            via = r.randint(1, 10) if r.random() < 0.9 else None
            declaracao = r.choice(declaracoes)[0]
            armazem = r.choice(armazens)[0].ljust(3) if r.random() < 0.9 else ''
            riregi.append((
                registro, 'REF-%d' % r.randint(1000, 99999), imp, consig, declaracao, desemb,
                self.data(240), self.data(120, 0.2), '%2d' % via if via else '', armazem,
                fob, round(fob / taxa, 2), frt, round(frt / taxa, 2), seg, round(seg / taxa, 2),
                fob + frt + seg, round((fob + frt + seg) / taxa, 2),
                '%04d' % r.randint(1, 300), str(r.randint(0, 9)), 'MSCU%07d' % r.randint(0, 9999999),
                'HB%06d' % r.randint(0, 999999) if r.random() < 0.5 else '', self.data(150, 0.3),
                '%010d' % r.randint(0, 10**9) if r.random() < 0.2 else '', self.data(100, 0.8),
                r.choice(['', '512', '08/123-4', '1250,75', 'PED-%d' % n]), self.data(90, 0.5), self.data(90, 0.6),
                r.choice(['1', '2', '']), '%02d/%07d-%d' % (self.hoje.year % 100, r.randint(0, 9999999), r.randint(0, 9)),
                self.data(100, 0.3), r.choice(['PECAS AUTOMOTIVAS', 'TECIDOS', 'PRODUTOS QUIMICOS', 'MAQUINAS']),
                self.data(60, 0.4), r.choice(['1', '2', '3', '']), r.choice(['1', '2', '']), self.data(50, 0.5),
                r.randint(0, 40), descargas[0], descargas[1], descargas[2], descargas[3],
                r.randint(0, 20), r.randint(0, 20), None, None,
                r.choice(['', '12', '5', '10/', '30']), r.choice(['1', '2', '3', '4', '5', '6', '']),
                self.data(80, 0.7), self.data(90, 0.4), self.data(120, 0.3), self.data(100, 0.5),
                r.randint(1, 99999), taxa, r.choice(VEICULOS), self.data(90, 0.5),
                'Processo aberto em %s.' % self.hoje.isoformat() if r.random() < 0.3 else '',
            ), excluida)

            def chave():
                # With collisions a row's key may carry blanks around it.
                return ' ' + registro if col and r.random() < 0.05 else registro

            for _ in range(2 if col and r.random() < 0.1 else 1):  # duplicates: the first visible counts
                if r.random() < 0.85:
                    rireg4.append((chave(), '' if col and r.random() < 0.05 else r.randint(1, 500),
                                   r.choice(embalagens)[0], round(r.uniform(1, 20000), 3)), apagada())
            # About three additions a process, 5 % of them with an exporter nobody has.
            for adicao in range(1, r.randint(0, 6) + 1):
                exportador = r.choice(fabricantes) if r.random() < 0.95 else '999999'
                if col and r.random() < 0.1:
                    exportador = exportador[:r.randint(3, 5)]  # a prefix of many codes
                riadic.append((chave(), '%03d' % adicao, exportador, '%08d' % r.randint(0, 99999999)),
                              r.random() < (0.05 if col else 0.01))
            for _ in range(2 if col and r.random() < 0.1 else 1):
                if r.random() < 0.6:
                    k = r.randint(0, 12)
                    if col and r.random() < 0.05:
                        k = r.choice(['', 60])
                    rifrse.append(tuple([registro.lower() if r.random() < 0.3 else chave(), k]
                                        + [FRASES[j % len(FRASES)] if j < (k or 0) else '' for j in range(50)]),
                                  apagada())
                if r.random() < 0.5:
                    k, o = r.randint(0, 8), r.randint(0, 3)
                    if col and r.random() < 0.05:
                        k, o = r.choice([('', ''), (30, 10), (29, 9)])
                    despesas = ['%s\\%s\\%s' % (r.choice(DESPESAS), '{:,.2f}'.format(self.valor(9000)).replace(',', 'X').replace('.', ',').replace('X', '.'),
                                                (self.hoje - datetime.timedelta(days=r.randint(0, 90))).strftime('%d/%m/%Y'))
                                for _ in range(k or 0)]
                    obs = ['OBSERVACAO %d DO PROCESSO %s' % (j + 1, registro) for j in range(o or 0)]
                    rinmro.append(tuple([chave(), k] + despesas + [''] * (30 - (k or 0)) + [o] + obs
                                        + [''] * (10 - (o or 0)) + ['']), apagada())
        if col:
            # Rows without a process number belong to no process.
            rireg4.append(('', 1, '1', 1.0))
            rinmro.append(tuple(['', 1, 'SEM PROCESSO\\1,00\\'] + [''] * 29 + [0] + [''] * 10 + ['']))
            # An addition entered long after its process's others: its group is not one run of rows.
            riadic.append(('%02d/%d' % (self.hoje.year % 100 - 1, 1), '099', fabricantes[0], '00000000'))
        for t in (riregi, rireg4, riadic, rifrse, rinmro):
            t.close()

        with open(os.path.join(a.pasta, 'clientes.json'), 'w', encoding='utf-8') as saida:
            json.dump(clientes, saida, ensure_ascii=False, indent=1)
        if a.painel_sql:
            escrever_painel(a.painel_sql, clientes, a.login, a.senha)


def sql(valor):
    return 'NULL' if valor is None else "'" + str(valor).replace("'", "''") + "'"


def escrever_painel(caminho, clientes, login, senha):
    """A control panel holding one broker and the generated clients (SQL for SQLite and MariaDB)."""
    linhas = [
        'DROP TABLE IF EXISTS trc_imp_despachantes_usuarios;',
        'DROP TABLE IF EXISTS trc_imp_despachantes;',
        'CREATE TABLE trc_imp_despachantes (codigo VARCHAR(10), nome VARCHAR(80), login VARCHAR(80), '
        'senha VARCHAR(80));',
        'CREATE TABLE trc_imp_despachantes_usuarios (id INTEGER, despachante VARCHAR(10), NOME VARCHAR(80), '
        'ARQUIVO VARCHAR(200), CONSIGNATARIO VARCHAR(20), EMAIL VARCHAR(200));',
        "INSERT INTO trc_imp_despachantes VALUES ('1', 'DESPACHOS MODELO LTDA', %s, %s);" % (sql(login), sql(senha)),
    ]
    for i, c in enumerate(clientes, 1):
        linhas.append('INSERT INTO trc_imp_despachantes_usuarios VALUES (%d, \'1\', %s, %s, %s, %s);' % (
            i, sql(c['nome']), sql(c['arquivo']), sql(c['consignatario']), sql(c['email'])))
    with open(caminho, 'w', encoding='utf-8') as saida:
        saida.write('\n'.join(linhas) + '\n')


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--pasta', required=True)
    p.add_argument('--processos', type=int, default=60)
    p.add_argument('--clientes', type=int, default=8)
    p.add_argument('--dias', type=int, default=90, help='RI_DIASFOL of CONFCEX')
    p.add_argument('--semente', type=int, default=1)
    p.add_argument('--hoje', help='the day the dates are counted from (AAAA-MM-DD)')
    p.add_argument('--escritor', choices=('dbf', 'bruto'), default='dbf')
    p.add_argument('--colisoes', action='store_true',
                   help='keys that trip a lookup: prefix codes, duplicates, deleted rows, letter case')
    p.add_argument('--painel-sql', help='also write the SQL of a control panel with these clients')
    p.add_argument('--login', default='demo')
    p.add_argument('--senha', default='demo')
    Gerador(p.parse_args()).gerar()


if __name__ == '__main__':
    main()
