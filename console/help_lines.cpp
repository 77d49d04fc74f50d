// The help screens as data, and the help routine that shows one of them.
#include "console/help_lines.h"

#include "common/cp1252_literal.h"
#include "common/text_field.h"
#include "console/exit_codes.h"
#include "console/report_message.h"
#include "console/routine_table.h"
#include "console/run_state.h"

namespace {

// The help text is one flat table. A line whose first character is '[' starts a screen, and its
// second character is that screen's topic letter. The rest of that line is the title, and the
// lines up to the next '[' line are the body. Empty strings print as blank lines. A body line must
// never start with '['. Each letter should appear once, because the search stops at the first
// screen it finds. Lines with accented characters carry the _cp suffix, and the others are plain
// literals.
constexpr std::string_view kLines[] = {
    "[@ Chamada padrão:"_cp,
    "-> TERVOSK rt [r] [-Hh] [-Mm] [-Q] [-Zz] [-G]",
    "",
    "rt=Rotina passíveis de execução:"_cp,
    "   L-Logon (Identificação) do Operador"_cp,
    "   E-Envio de Arquivo ao Veltrane",
    "   R-Recepção de Arquivo ou de Relação"_cp,
    "   I-Instalação/zeração do arquivo Log"_cp,
    "   V-Verificação de Arquivos a receber"_cp,
    "   D-Diretivas de atualização/comandos"_cp,
    "   T-Testes diversos com conectividade",
    "   O-Opções para processamento offline"_cp,
    "   Z-Zip/Unzip de arquivos trafegáveis"_cp,
    "   H-Help e Opções de uso do Programa."_cp,
    "",
    "   -J = Usuário alternativo ao usado no logon"_cp,
    "   -K = Senha do usuário alternativo ao logon"_cp,
    "   -H = Host:porta TCP de acesso ao servidor",
    "   -M = Arquivo para gravar mensagem do Resultado",
    "        Se omitido exibe as mensagens só na tela"_cp,
    "   -Q = Para inibir a exibição de mensagens"_cp,
    "   -Y = Inibe gravação do arquivo de credenciais"_cp,
    "   -Z = Inibe gravação/indica o arquivo para Log"_cp,
    "   -G = Gestão do mecanismo GOLM pelo Orvel (*)"_cp,
    "",
    "   Obs. Pode ser acionado só com: \"TERVOSK arq\""_cp,
    "        arq = arquivo com argumentos de chamada",
    "        Pode ser indicado um arquivo como opção"_cp,
    "        Ex. -M:a.x, o arquivo da opção M em a.x"_cp,
    "        (*) = opções para uso exclusivo pelo VT"_cp,

    "[H Para melhores explicações sobre rotinas:"_cp,
    "-> TERVOSK H rt",
    "",
    "rt=Rotinas passíveis de execução:"_cp,
    "   L-Logon (Identificação) do Operador"_cp,
    "   E-Envio de Arquivo ao Veltrane",
    "   R-Recepção de Arquivo ou de Relação"_cp,
    "   I-Instalação/zeração do arquivo Log"_cp,
    "   V-Verificação de Arquivos a receber"_cp,
    "   D-Diretivas de atualização/comandos"_cp,
    "   T-Testes diversos com conectividade",
    "   O-Opções para processamento offline"_cp,
    "   Z-Zip/Unzip de arquivos trafegados",
    "   H-Help e Opções de uso do Programa."_cp,

    "[E Para o envio de arquivo ao Veltrane:",
    "   TERVOSK E ar [-Dd | -Aa] [-Cc] [-Pp] [-Oo] [-Nn] [-S] [-Bb] [-Vv] [-R] [-T] [-Ii]",
    "   ar = Arquivo local de entrada para o envio",
    "   -D = Código do Documento (Exemplo: -D4010)"_cp,
    "   -A = Código do Arquivo (Exemplo: -AAMES101)"_cp,
    "   -C = Código do CNPJ associado (só número base)"_cp,
    "   -P = Arquivo para gravar o número do protocolo"_cp,
    "        Se omitido é assumido o \"\\.\\AERVOSK.NUM\""_cp,
    "   -O = Observações (até 32 bytes) sobre o envio"_cp,
    "        Não usar acentos ou caracteres especiais"_cp,
    "        O caracter underscore (\"_\") vira um espaço"_cp,
    "   -N = Número do protocolo de um arquivo originário"_cp,
    "   -S = Suprime compressão na transmissão do arquivo"_cp,
    "   -B = Buffer para transmissão (default=8192 bytes)"_cp,
    "   -V = Verificação ou tamanho máximo de cada volume"_cp,
    "        Volume (em bytes) para segmentar transmissão"_cp,
    "        Se omitido tamanho indica apenas verificação"_cp,
    "        O tamanho máximo por volume é 2.1 giga bytes"_cp,
    "   -T = Envio somente como um Teste para Transmissão"_cp,
    "   -I = Instituição para a destinação do arquivo (*)"_cp,
    "        Destinar a uma instituição é privativo do VT"_cp,

    "[R Para a recepção de arquivo ou relação do Veltrane:"_cp,
    "   TERVOSK R [-Dd | -Aa] [-Nn | -Pp] [-Rr] [-C] [-Oo] [-Ee] [-Ll] [-Ff] [-Tt] [-Bb] [-S] [-Vv] [Ar]",
    "   -D = Código do Documento (Exemplo: -DR002)"_cp,
    "   -A = Código do Arquivo (Exemplo: -AAMES102)"_cp,
    "   -N = Número do protocolo base para recepção/listagem"_cp,
    "        Para relações RA-RG indica um protocolo inicial"_cp,
    "   -P = Indica arquivo que contém o número do protocolo"_cp,
    "        Caso omitido é assumido o arquivo \"AERVOSK.NUM\""_cp,
    "   -R = Recebe uma relação de arquivo(s) conforme opção"_cp,
    "        1-Relação com os protocolos para recepção"_cp,
    "        2-Relação com todos os arquivos (default)"_cp,
    "        A=Resumo na ordem decrescente de data (*)",
    "        B=Resumo para uma instituição/dependência"_cp,
    "        C=Resumo geral somente de uma instituição"_cp,
    "        D=Resumo das recepções de uma instituição"_cp,
    "        E=Resumo geral por ordem de protocolo (*)",
    "        F=Resumo geral por ordem dos arquivos (*)",
    "        G=Resumo geral somente para um evento (*)",
    "        H=Resumo de resposta(s) para um protocolo",
    "        P-Relação simples para um só protocolo"_cp,
    "        S-Hash SHA1 calculado do arquivo no VT",
    "        X=Detalhe de protocolo como na GOLM300",
    "        Y=Detalhe completo de um protocolo (*)",
    "   -C = Suprime o CGC e relaciona protocolo origem",
    "   -O = Número do protocolo de origem na opção -RH"_cp,
    "   -E = Código de evento a selecionar nas relações"_cp,
    "   -L = Limite(s) de períodos/datas para a relação"_cp,
    "        -Laaaammddhhmm = protocolos antes da data",
    "        As opções abaixo valem em relações -RB/RD"_cp,
    "        -Lq = de agora até \"q\" minutos anteriores"_cp,
    "        -Laaaammddhhmmq = q minutos antes da data",
    "        -L = equivale aos 1440 minutos anteriores",
    "   -F = Indicativo para rol de arquivos a receber",
    "        13 = Só arquivos não recebidos (padrão)"_cp,
    "        19 = Relaciona os arquivos já recebidos"_cp,
    "   -T = Total de linhas para relação (default=30)"_cp,
    "   -B = Buffer para a transmissão (default=8192)"_cp,
    "   -S = Suprime compressão na recepção do arquivo"_cp,
    "   -V = Volume (bytes) para segmentar transmissão"_cp,
    "        O maior volume aceito é de 2.1 Giga Bytes"_cp,
    "   Ar = Diretório e/ou o Nome do Arquivo recebido"_cp,
    "        Na falta é usado o arquivo \"Annnnnnn.ext\""_cp,
    "        n é o protocolo e ext a extensão original"_cp,
    "        Para relações é utilizado \"AERVOSK.REC\""_cp,
    "",
    "   Obs. Relações com um \"*\" são privativas do VT"_cp,
    "        O usuário deve ser autorizado na GOLM310"_cp,

    "[L Para a identificação (logon) de operador Korvalen:"_cp,
    "   TERVOSK L -Uu [-Ss] [-Nn] [-Cc] [-Mm]",
    "   -U = Usuário KORVALEN responsável pelo envio"_cp,
    "        Na forma \"IIIIIDDDDD.OOOOOOOOOO\", onde:",
    "        I-Instituição (ou unidade do ORVEL)"_cp,
    "        D-Dependência da instituição"_cp,
    "        O-Operador no Korvalen",
    "        Somente -U significa operação de logout."_cp,
    "   -S = Senha atual para o operador no Korvalen.",
    "        Só não deve ser usada para opção logout."_cp,
    "   -N = Nova senha do operador no caso de troca.",
    "   -C = Carga do último arquivo de configuração."_cp,
    "",
    "   Obs. Usada para checagem ou troca de senhas.",
    "        Cada opção já verifica a identificação."_cp,
    "        Senhas Korvalen expiram em 90/360 dias.",
    "",

    "[I Para procedimentos diversos de inicialização:"_cp,
    "   TERVOSK I [-L] [-R] [-V]",
    "   -L = Zera o arquivo Log (normalmente após cópia)"_cp,
    "   -R = Registra entrada do aplicativo na registry",
    "   -V = Grava arquivo inicial de Log para a Versão"_cp,
    "",
    "   Obs. A opção \"R\" é assumida na falta de outras."_cp,

    "[V Para a verificação de arquivo a receber:"_cp,
    "   TERVOSK V [-Dd | -Aa] [-Nn] [-Pp] [-Rr] [-Oo]",
    "   -D = Código do Documento (Exemplo: -D4010)"_cp,
    "        Usado só se desejar somente um código"_cp,
    "   -A = Código do Arquivo (Exemplo: -AAMES102)"_cp,
    "   -N = Número do protocolo para uma resposta"_cp,
    "        Vê se existe resposta deste protocolo"_cp,
    "   -P = Arquivo para gravar o número do protocolo"_cp,
    "        Se omitido usa-se \"C:\\VLT\\MARLUNE\\AERVOSK.NUM\"",
    "   -O = Opção para a formatação do arquivo gerado"_cp,
    "        x=Acrescenta protocolo original (default)",
    "        0=Grava só número de protocolo encontrado"_cp,
    "        1=Acrescenta estes dados sobre o arquivo:",
    "          Tamanho em bytes do arquivo,",
    "          Indicativo de recepção (código VT),"_cp,
    "          Código do Documento e arquivo Korvalen,"_cp,
    "          Nome resumido do arquivo.",
    "        Caso omitida gera só número de protocolo"_cp,

    "[D Diretivas de atualização ou comandos especiais:"_cp,
    "   TERVOSK D [-C] [ar] [-N] [-D] [-R : -P] [-A] [-E] [-S] [-I]",
    "   -C = Carrega o último arquivo de configuração"_cp,
    "   ar = Atualiza configuração e programa MARLUNE"_cp,
    "        Diretório/Nome do Arquivo de atualização"_cp,
    "        Não deve ser usado com as opções -C e -N"_cp,
    "        O padrão é \"C:\\VLT\\TERVOSK\\FENDRAX.EXE\""_cp,
    "        Para atualização acionar após o download"_cp,
    "   -N = Número de um protocolo para efetuar ação"_cp,
    "   -D = Documento do protocolo (Exemplo: -DR002)",
    "   -R = Redisponibiliza protocolo para downloads",
    "   -P = Prepara protocolo para efetuar downloads",
    "   -A = Apaga protocolo da relação para download"_cp,
    "   -E = Evento a ser registrado no protocolo (*)",
    "   -S = Situação (código) a anotar no evento (*)"_cp,
    "   -I = Instituição para destinar um arquivo (*)"_cp,
    "",
    "   Obs. Se usadas opções C/N não precisa indicar o arquivo"_cp,
    "        É recomendável usar-se opção \"D -C\" periodicamente"_cp,
    "        Em opções de protocolo deve ser indicado documento"_cp,
    "        As opções indicadas com o \"*\" são privativas do VT"_cp,
    "        Nestes casos indicar só o protocolo, sem documento"_cp,

    "[T Testes diversos de conectividade do Programa:",
    "   TERVOSK T [-Mm] [-C] [-Tt] [-U] [-Dd] [-V]",
    "   -C = Checa somente a conectividade do servidor",
    "   -T = Testa a autorização em transação Korvalen"_cp,
    "   -U = Testa validade do último logon de usuário"_cp,
    "   -D = Testa se a senha expirará em até \"d\" dias"_cp,
    "   -V = Verifica se existe atualização da versão."_cp,
    "",
    "   Obs. A opção D é um complemento das opções U ou T"_cp,
    "        Se omitida a quantidade de dias é assumida 4"_cp,
    "        Se a senha expirar após, o errorlevel será 1"_cp,

    "[O Opções de processamentos offline de arquivos e logs:"_cp,
    "   TERVOSK O [-H | -C | -Tt] [Ar] [Ah] [-Ff]",
    "   -H = Calcula HASH SHA1 do arquivo base",
    "   -C = Confere HASH SHA1 do arquivo base",
    "   -T = Texto da mensagem a gravar em log",
    "        Pode usar arquivo na forma -T:arq",
    "   Ar = Arquivo de log ou base de cálculo"_cp,
    "        Caso omitido é tomado TERVOSK.log"_cp,
    "   Ah = Arquivo do hash gerado ou checado",
    "   -F = Formato do registro de log gerado",
    "        -F0 HH:MM:SS Texto recuperado [T]",
    "        -F1 Idem a F0 com a hora base UTC",
    "        -F2 HH:MM:SS:mmm Texto recuperado",
    "        -F3 Idem a F2 com a hora base UTC",
    "        -F4 DD/MM/AAAA HH:MM:SS [T] (Def)",
    "        -F5 Idem a F4 com a hora base UTC",
    "        -F6 DD/MM/AAAA HH:MM:SS:mmm Texto",
    "        -F7 Idem a F6 com a hora base UTC",
    "",
    "   Obs. Só se usa uma das opções H,C ou T"_cp,
    "        Na falta delas uma data é exibida"_cp,

    "[Z Zip para envio ou Unzip de arquivo recebido:",
    "   TERVOSK Z Az [-Z | -U | -E | -R] [Ar]",
    "   Az = Arquivo zipado gerado ou para tratar",
    "   -Z = Zip de arquivo a comprimir (default)",
    "   -U = Unzip para o arquivo zipado a tratar",
    "   -E = Extrai (unzip) só o primeiro arquivo"_cp,
    "   -R = Relaciona o arquivo constante do zip",
    "   Ar = Arquivo de entrada, pasta ou relação"_cp,
    "",
    "   Obs. Os nomes passados não devem conter espaços"_cp,
    "        As várias opções são mutuamente exclusivas"_cp,
    "        Se não indicada a pasta é usada a corrente"_cp,
    "        O arquivo é obrigatório só na compactação."_cp,
};

// The routine named by the first positional argument of "H rt"; the index
// screen for none, a letter that is not a routine, or H itself.
char RequestedTopic(const RoutineCall& call) {
  // With no positional argument, or an empty first one, the index topic is used.
  if (call.positional.count == 0 || call.positional.values[0].empty()) return kHelpIndexTopic;
  // Only the first character counts and is upper-cased, so "H e" and "H Envio" both ask for the E
  // screen.
  char letter = UpperAscii(call.positional.values[0][0]);
  // A letter that names no routine falls back to the index instead of failing. The help routine's
  // own letter also maps to the index, so "H h" shows the same screen as a bare "H".
  if (RoutineKindOf(letter) == kNoRoutine || letter == kHelpRoutinesTopic) return kHelpIndexTopic;
  return letter;
}

}  // namespace

// Gives the whole table as a view over the static array, without copying it.
std::span<const std::string_view> HelpLines() { return kLines; }

// Scans the table once, top to bottom. Lines are ignored until the marker for topic is found. The
// marker's first two characters are then replaced by "->", so "[V Para a verificação..." becomes
// "-> Para a verificação...". The body lines follow as they are. An unknown topic gives an empty
// screen, and nothing is shown.
std::vector<std::string> HelpScreen(char topic) {
  std::vector<std::string> screen;
  bool showing = false;
  for (std::string_view line : kLines) {
    if (!line.empty() && line[0] == '[') {
      // The next marker ends the chosen screen, so each screen runs only to where the next one
      // starts. The last screen in the table runs to the table's end.
      if (showing) break;
      // The length check keeps a lone "[" from being read past its end, and such a line matches no
      // topic.
      if (line.size() >= 2 && line[1] == topic) {
        showing = true;
        screen.push_back("->" + std::string(line.substr(2)));
      }
      continue;
    }
    // Body lines are copied only while the chosen screen is open.
    if (showing) screen.emplace_back(line);
  }
  return screen;
}

// Serves both the help routine and a call that could not be accepted. For the help routine, it
// shows the requested screen and returns kExitDone. For any other routine letter, it shows the
// help routine's screen and returns kExitInvalidCall (5), the code batch jobs test for a bad call.
int ShowHelp(RunState& state) {
  const RoutineCall& call = state.call;
  bool help_requested = call.routine_letter == kHelpRoutinesTopic;
  // -M is refused in both cases before anything is shown. For the help routine the message names
  // the option. For other calls it says the arguments are invalid, and the code is 5 either way.
  if (OptionPresent(call, 'M')) {
    SetMessageText(state, help_requested ? "Opção M não deve ser usada para ajuda."_cp
                                         : "Argumentos passados inválidos ou incompletos."_cp);
    return kExitInvalidCall;
  }
  // Only a help request reads its positional argument. Any other call always gets the help
  // routine's screen, whatever its arguments were.
  char topic = help_requested ? RequestedTopic(call) : kHelpRoutinesTopic;
  // Each line goes to the console only, one report per line, in table order.
  for (const std::string& line : HelpScreen(topic)) ReportMessage(state, kReportConsoleOnly, line);
  return help_requested ? kExitDone : kExitInvalidCall;
}
