<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>CaptureFile</name>
    <message>
        <source>%1: не файл, а канал или устройство; такие здесь не читаются</source>
        <translation>%1: not a file but a pipe or a device, which is not read here</translation>
    </message>
    <message>
        <source>%1: не удаётся открыть: %2</source>
        <translation>%1: cannot be opened: %2</translation>
    </message>
    <message>
        <source>%1: это папка, а не файл захвата</source>
        <translation>%1: is a folder, not a capture file</translation>
    </message>
    <message>
        <source>%1: файл пуст</source>
        <translation>%1: the file is empty</translation>
    </message>
    <message>
        <source>%1: не файл захвата pcap или pcapng</source>
        <translation>%1: not a pcap or pcapng capture file</translation>
    </message>
    <message>
        <source>%1: файл обрывается в заголовке файла захвата</source>
        <translation>%1: the file is cut short inside its capture file header</translation>
    </message>
    <message>
        <source>%1: не удаётся прочитать файл захвата: %2</source>
        <translation>%1: cannot read the capture file: %2</translation>
    </message>
    <message>
        <source>%1: заголовок файла захвата повреждён или его версия не поддерживается</source>
        <translation>%1: the capture file&apos;s header is damaged or of a version not supported</translation>
    </message>
    <message>
        <source>%1: тип канального уровня %2 не поддерживается</source>
        <translation>%1: unsupported link type %2</translation>
    </message>
    <message>
        <source>%1: файл захвата обрывается в кадре %2</source>
        <translation>%1: the capture file is cut short inside frame %2</translation>
    </message>
    <message>
        <source>%1: файл захвата повреждён в кадре %2</source>
        <translation>%1: the capture file is damaged at frame %2</translation>
    </message>
    <message>
        <source>%1: интерфейсы файла различаются типом канального уровня; такой файл читается из файла, а не из канала</source>
        <translation>%1: its interfaces differ in link type; such a capture is read from a file, not from a pipe</translation>
    </message>
    <message>
        <source>%1: в файле нет ни одной датаграммы IPv4</source>
        <translation>%1: the file holds no IPv4 datagram</translation>
    </message>
    <message>
        <source>%1: в файле нет ни одной датаграммы IPv6</source>
        <translation>%1: the file holds no IPv6 datagram</translation>
    </message>
    <message>
        <source>%1: в файле нет ни одной датаграммы IPv4 или IPv6</source>
        <translation>%1: the file holds no IPv4 or IPv6 datagram</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>Ошибка: </source>
        <translation>Error: </translation>
    </message>
</context>
<context>
    <name>HelperSource</name>
    <message>
        <source>код выхода %1</source>
        <translation>exit status %1</translation>
    </message>
    <message>
        <source>сигнал %1</source>
        <translation>signal %1</translation>
    </message>
    <message>
        <source>состояние %1</source>
        <translation>status %1</translation>
    </message>
    <message>
        <source>завершилась, не начав захват (%1)</source>
        <translation>ended before it began capturing (%1)</translation>
    </message>
    <message>
        <source>передала повреждённый поток данных</source>
        <translation>sent a damaged data stream</translation>
    </message>
    <message>
        <source>завершилась во время захвата (%1)</source>
        <translation>ended while capturing (%1)</translation>
    </message>
    <message>
        <source>неизвестный аргумент &apos;%1&apos;</source>
        <translation>unknown argument &apos;%1&apos;</translation>
    </message>
    <message>
        <source>параметру %1 нужно значение</source>
        <translation>option %1 needs a value</translation>
    </message>
    <message>
        <source>нужен один из параметров --interface и --address, один раз</source>
        <translation>give one of --interface and --address, once</translation>
    </message>
    <message>
        <source>&apos;%1&apos; не может быть именем интерфейса</source>
        <translation>&apos;%1&apos; cannot be an interface name</translation>
    </message>
    <message>
        <source>&apos;%1&apos; не IPv4-адрес</source>
        <translation>&apos;%1&apos; is no IPv4 address</translation>
    </message>
    <message>
        <source>параметр %1 дан дважды</source>
        <translation>option %1 is given twice</translation>
    </message>
    <message>
        <source>размер буфера — целое число КиБ от %2 до %3, а не &apos;%1&apos;</source>
        <translation>the buffer size is a whole number of KiB from %2 to %3, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>буфер в %1 КиБ больше %4 КиБ (256 МиБ) памяти ядра, которые разрешены пользователю, не являющемуся root</source>
        <translation>a buffer of %1 KiB is more than the %4 KiB (256 MiB) of kernel memory allowed to a user who is not root</translation>
    </message>
    <message>
        <source>выражение фильтра длиннее %5 байт</source>
        <translation>the filter expression is longer than %5 bytes</translation>
    </message>
    <message>
        <source>версия IP — 4 или 6, а не &apos;%1&apos;</source>
        <translation>the IP version is 4 or 6, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>не сказано, где захватывать: нужен --interface или --address</source>
        <translation>not told where to capture: --interface or --address is needed</translation>
    </message>
    <message>
        <source>стандартный вывод — терминал</source>
        <translation>standard output is a terminal</translation>
    </message>
    <message>
        <source>неразборчивый режим — yes или no, а не &apos;%1&apos;</source>
        <translation>promiscuous mode is yes or no, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>компьютер не найден: его имя не разрешается в адрес</source>
        <translation>the computer is not found: its name does not resolve to an address</translation>
    </message>
    <message>
        <source>соединение отвергнуто: на этом порту нет сервера SSH</source>
        <translation>the connection is refused: no SSH server listens on this port</translation>
    </message>
    <message>
        <source>компьютер недоступен</source>
        <translation>the computer cannot be reached</translation>
    </message>
    <message>
        <source>ключ компьютера изменился со времени, когда он был записан в known_hosts; это может быть подменой компьютера</source>
        <translation>the computer&apos;s key has changed since it was written in known_hosts; someone may be posing as the computer</translation>
    </message>
    <message>
        <source>ключ компьютера неизвестен: его нет в known_hosts (запишите его, один раз войдя туда командой ssh)</source>
        <translation>the computer&apos;s key is unknown: it is not in known_hosts (log in there once with ssh to write it)</translation>
    </message>
    <message>
        <source>вход отвергнут: сервер SSH не принял ни одного ключа (пароль не спрашивается: нужен ключ или агент ssh)</source>
        <translation>the login is refused: the SSH server took none of the keys (no password is asked: a key or the ssh agent is needed)</translation>
    </message>
    <message>
        <source>соединение SSH прервалось</source>
        <translation>the SSH connection dropped</translation>
    </message>
    <message>
        <source>сеанс SSH — «АДРЕС-КЛИЕНТА ПОРТ АДРЕС-СЕРВЕРА ПОРТ», а не &apos;%1&apos;</source>
        <translation>an SSH session is “CLIENT-ADDRESS PORT SERVER-ADDRESS PORT”, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>там нет tarvelin-capture (ни в /usr/libexec/tarvelin/, ни в /usr/local/libexec/tarvelin/, ни в PATH); другую программу захвата называет --remote-helper ПУТЬ, а tcpdump там — --remote-helper tcpdump</source>
        <translation>there is no tarvelin-capture there (not in /usr/libexec/tarvelin/, /usr/local/libexec/tarvelin/ or the PATH); --remote-helper PATH names another capture program, --remote-helper tcpdump uses tcpdump there</translation>
    </message>
    <message>
        <source>там нет программы %1</source>
        <translation>there is no program %1 there</translation>
    </message>
    <message>
        <source>пользователю там нельзя запускать %1: это могут только члены группы &apos;%2&apos;; root того компьютера добавляет его командой sudo usermod -aG %2 ПОЛЬЗОВАТЕЛЬ</source>
        <translation>the user there may not run %1: only the members of group &apos;%2&apos; may; that computer&apos;s root adds the user with: sudo usermod -aG %2 USER</translation>
    </message>
    <message>
        <source>программу захвата там завершил сигнал %1</source>
        <translation>the capture program there was ended by signal %1</translation>
    </message>
    <message>
        <source>ssh завершился, не начав захват</source>
        <translation>ssh ended before the capture started</translation>
    </message>
    <message>
        <source>захват там не начался за %1 с: программа захвата или сервер SSH там не отвечают</source>
        <translation>the capture there did not start within %1 s: the capture program or the SSH server there does not answer</translation>
    </message>
</context>
<context>
    <name>TcpState</name>
    <message>
        <source>Закрытый</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>Слушает</source>
        <translation>Listening</translation>
    </message>
    <message>
        <source>Ожидание запроса на соединение</source>
        <translation>Waiting for a connection request</translation>
    </message>
    <message>
        <source>Получение пакета на инициацию</source>
        <translation>Receiving the connection request</translation>
    </message>
    <message>
        <source>Установлено</source>
        <translation>Established</translation>
    </message>
    <message>
        <source>Ожидание запроса</source>
        <translation>Waiting for a request</translation>
    </message>
    <message>
        <source>Ожидание запроса на закрытие</source>
        <translation>Waiting for a close request</translation>
    </message>
    <message>
        <source>Ожидание закрытия</source>
        <translation>Waiting for close</translation>
    </message>
    <message>
        <source>Закрытие</source>
        <translation>Closing</translation>
    </message>
    <message>
        <source>Ожидание подтверждения</source>
        <translation>Waiting for acknowledgement</translation>
    </message>
    <message>
        <source>Закрытое соединение в ожидании</source>
        <translation>Closed connection waiting</translation>
    </message>
</context>
<context>
    <name>WindowCommandLine</name>
    <message>
        <source>Подробнее: &apos;tarvelin --help&apos;.</source>
        <translation>Try &apos;tarvelin --help&apos; for more information.</translation>
    </message>
    <message>
        <source>параметр -i указан дважды</source>
        <translation>option -i is given twice</translation>
    </message>
    <message>
        <source>параметр -i требует адрес или интерфейс</source>
        <translation>option -i needs an address or an interface</translation>
    </message>
    <message>
        <source>неизвестный параметр %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>лишний аргумент &apos;%1&apos;: открывается один файл захвата за раз</source>
        <translation>unexpected argument &apos;%1&apos;: one capture file is opened at a time</translation>
    </message>
    <message>
        <source>пустое имя файла захвата</source>
        <translation>the capture file&apos;s name is empty</translation>
    </message>
    <message>
        <source>Использование: tarvelin [-i АДРЕС|ИНТЕРФЕЙС] [ФАЙЛ]
       tarvelin -i ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС] [ФАЙЛ]

Показывает каждую датаграмму IPv4 и IPv6 отчётом, захваченную на интерфейсе
или прочитанную из файла.

  -i АДРЕС|ИНТЕРФЕЙС    захватывать на интерфейсе, у которого есть АДРЕС, или на
                        ИНТЕРФЕЙСЕ (по умолчанию: собственный адрес компьютера)
  -i ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС]
                        захватывать на другом компьютере через ssh (вход без
                        пароля; TARVELIN_SSH заменяет команду ssh), на его
                        ИНТЕРФЕЙСЕ (по умолчанию: тот, по которому идёт сеанс SSH)
  ФАЙЛ                  открыть при запуске файл захвата pcap или pcapng
  -h, --help            вывести эту справку и завершиться
  --version             вывести версию и завершиться
</source>
        <translation>Usage: tarvelin [-i ADDRESS|INTERFACE] [FILE]
       tarvelin -i ssh://[USER@]HOST[:PORT][/INTERFACE] [FILE]

Shows every IPv4 and IPv6 datagram as a report, captured live or read from a
file.

  -i ADDRESS|INTERFACE  capture on the interface that carries ADDRESS, or on
                        INTERFACE (default: the computer&apos;s own address)
  -i ssh://[USER@]HOST[:PORT][/INTERFACE]
                        capture on another computer through ssh (login without
                        a password; TARVELIN_SSH replaces the ssh command), on
                        its INTERFACE (default: the one that carries the SSH
                        session)
  FILE                  open a pcap or pcapng capture file at start
  -h, --help            print this help and exit
  --version             print the version and exit
</translation>
    </message>
</context>
<context>
    <name>tarvelin-cli</name>
    <message>
        <source>не удалось прочитать таблицу TCP-соединений</source>
        <translation>the TCP connection table could not be read</translation>
    </message>
    <message>
        <source>не удаётся записать отчёты: %1</source>
        <translation>cannot write the reports: %1</translation>
    </message>
    <message>
        <source>%1: у %2 из %3 датаграмм нет отчёта: в файле меньше 21 байта каждой из них (их обрезала длина захвата)</source>
        <translation>%1: %2 of %3 datagrams have no report: the file holds fewer than 21 bytes of each (the capture&apos;s snap length cut them short)</translation>
    </message>
    <message>
        <source>захвачено датаграмм: %1
показано отчётов: %2
</source>
        <translation>%1 datagrams captured
%2 reports shown
</translation>
    </message>
    <message>
        <source>принято фильтром датаграмм: %1
отброшено ядром датаграмм: %2
</source>
        <translation>%1 datagrams received by filter
%2 datagrams dropped by kernel
</translation>
    </message>
    <message>
        <source>параметр -i: пустая строка — не адрес и не имя интерфейса</source>
        <translation>option -i: an empty string is neither an address nor an interface name</translation>
    </message>
    <message>
        <source>-w - пишет файл захвата в стандартный вывод, а это терминал; направьте вывод в файл или канал</source>
        <translation>-w - writes the capture file to standard output, which is a terminal; redirect the output to a file or a pipe</translation>
    </message>
    <message>
        <source>Подробнее: &apos;tarvelin-cli --help&apos;.</source>
        <translation>Try &apos;tarvelin-cli --help&apos; for more information.</translation>
    </message>
    <message>
        <source>параметр %1 требует %2</source>
        <translation>option %1 needs %2</translation>
    </message>
    <message>
        <source>%1 нельзя сочетать с %2</source>
        <translation>%1 cannot be combined with %2</translation>
    </message>
    <message>
        <source>параметр %1 указан дважды</source>
        <translation>option %1 is given twice</translation>
    </message>
    <message>
        <source>имя файла захвата</source>
        <translation>a capture file name</translation>
    </message>
    <message>
        <source>имя файла</source>
        <translation>a file name</translation>
    </message>
    <message>
        <source>размер в КиБ</source>
        <translation>a size in KiB</translation>
    </message>
    <message>
        <source>параметр -B требует размер в КиБ от %1 до %2, а не &apos;%3&apos;</source>
        <translation>option -B needs a size in KiB from %1 to %2, not &apos;%3&apos;</translation>
    </message>
    <message>
        <source>число</source>
        <translation>a number</translation>
    </message>
    <message>
        <source>параметр -c требует целое число больше 0, а не &apos;%1&apos;</source>
        <translation>option -c needs a whole number greater than 0, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>адрес</source>
        <translation>an address</translation>
    </message>
    <message>
        <source>два адреса</source>
        <translation>two addresses</translation>
    </message>
    <message>
        <source>неизвестный параметр %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>--from требует --to</source>
        <translation>--from needs --to</translation>
    </message>
    <message>
        <source>--to требует --from</source>
        <translation>--to needs --from</translation>
    </message>
    <message>
        <source>укажите, что читать: -r ФАЙЛ, -i или --connections</source>
        <translation>say what to read: -r FILE, -i or --connections</translation>
    </message>
    <message>
        <source>-r, -i и --connections нельзя сочетать</source>
        <translation>-r, -i and --connections cannot be combined</translation>
    </message>
    <message>
        <source>нет интерфейса с адресом &apos;%1&apos;</source>
        <translation>no interface carries the address &apos;%1&apos;</translation>
    </message>
    <message>
        <source>нет интерфейса с именем &apos;%1&apos;</source>
        <translation>there is no interface named &apos;%1&apos;</translation>
    </message>
    <message>
        <source>не удалось записать таблицу соединений: %1</source>
        <translation>could not write the connection table: %1</translation>
    </message>
    <message>
        <source>%1: это читаемый файл захвата, его нельзя перезаписать</source>
        <translation>%1: is the capture file being read, and cannot be written over</translation>
    </message>
    <message>
        <source>%1: кадр с типом канального уровня %2 идёт после кадров с типом %3, а файл pcap хранит кадры одного типа; кадры до него сохранены</source>
        <translation>%1: a frame of link type %2 follows frames of link type %3, and a pcap file holds frames of one link type; the frames before it are saved</translation>
    </message>
    <message>
        <source>выражение фильтра &apos;%1&apos;: %2</source>
        <translation>filter expression &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>прочитано датаграмм: %1
показано отчётов: %2
</source>
        <translation>%1 datagrams read
%2 reports shown
</translation>
    </message>
    <message>
        <source>для захвата у %1 должно быть право cap_net_raw; дайте его один раз командой: sudo setcap cap_net_raw=ep %1</source>
        <translation>capturing needs the capability cap_net_raw on %1; grant it once with: sudo setcap cap_net_raw=ep %1</translation>
    </message>
    <message>
        <source>запускать %2 могут только члены группы &apos;%1&apos;; root добавляет вас командой: sudo usermod -aG %1 &quot;$USER&quot; (это действует со следующего входа в систему)</source>
        <translation>only the members of the group &apos;%1&apos; may run %2; root adds you with: sudo usermod -aG %1 &quot;$USER&quot; (it counts from your next login)</translation>
    </message>
    <message>
        <source>не удаётся найти адрес этого компьютера (его имя узла не разрешается);
укажите адрес или интерфейс: -i АДРЕС или -i ИНТЕРФЕЙС</source>
        <translation>cannot find this computer&apos;s address (its host name does not resolve);
name an address or an interface: -i ADDRESS or -i INTERFACE</translation>
    </message>
    <message>
        <source>не удаётся записать в стандартный вывод: %1</source>
        <translation>cannot write to standard output: %1</translation>
    </message>
    <message>
        <source>%1 используется только с %2</source>
        <translation>%1 is used with %2 only</translation>
    </message>
    <message>
        <source>%1 используется только с %2 или %3</source>
        <translation>%1 is used with %2 or %3 only</translation>
    </message>
    <message>
        <source>параметр %1 не принимает значения</source>
        <translation>option %1 takes no value</translation>
    </message>
    <message>
        <source>параметр -B: %1 КиБ — слишком много (не больше %2)</source>
        <translation>option -B: %1 KiB is too large (at most %2)</translation>
    </message>
    <message>
        <source>параметр -B: %1 КиБ — слишком мало (не меньше %2)</source>
        <translation>option -B: %1 KiB is too small (at least %2)</translation>
    </message>
    <message>
        <source>параметр -c: число %1 слишком велико (не больше %2)</source>
        <translation>option -c: %1 is too large (at most %2)</translation>
    </message>
    <message>
        <source>выражение фильтра &apos;%1&apos; используется только с -i или -r</source>
        <translation>the filter expression &apos;%1&apos; is used with -i or -r only</translation>
    </message>
    <message>
        <source>&apos;%1&apos; — не адрес IPv4 вида 10.0.0.1: он сравнивается так, как написан, и не совпадёт ни с одним отчётом</source>
        <translation>&apos;%1&apos; is not an IPv4 address such as 10.0.0.1: it is compared as written and matches no report</translation>
    </message>
    <message>
        <source>отброшено очередью датаграмм: %1
</source>
        <translation>%1 datagrams dropped by spool
</translation>
    </message>
    <message>
        <source>файл очереди не принял запись (%1); кадры, не поместившиеся в память, отброшены</source>
        <translation>the spool file refused a write (%1); frames that did not fit in memory were dropped</translation>
    </message>
    <message>
        <source>размер в МиБ</source>
        <translation>a size in MiB</translation>
    </message>
    <message>
        <source>параметр --spool требует размер в МиБ от 0 до %1, а не &apos;%2&apos;</source>
        <translation>option --spool needs a size in MiB from 0 to %1, not &apos;%2&apos;</translation>
    </message>
    <message>
        <source>выражение фильтра для захвата длиннее %1 байт</source>
        <translation>the filter expression of a live capture is longer than %1 bytes</translation>
    </message>
    <message>
        <source>кадров без датаграммы IPv4 или IPv6: %1
</source>
        <translation>%1 frames without an IPv4 or IPv6 datagram
</translation>
    </message>
    <message>
        <source>пропущено датаграмм IPv6 (-4): %1
</source>
        <translation>%1 IPv6 datagrams left out (-4)
</translation>
    </message>
    <message>
        <source>не записано отчётов: %1
</source>
        <translation>%1 reports not written
</translation>
    </message>
    <message>
        <source>пропущено датаграмм IPv4 (-6): %1
</source>
        <translation>%1 IPv4 datagrams left out (-6)
</translation>
    </message>
    <message>
        <source>не удаётся прочитать список интерфейсов</source>
        <translation>cannot read the list of interfaces</translation>
    </message>
    <message>
        <source>параметр -i: интерфейсы нумеруются с 1 (список: tarvelin-cli -D)</source>
        <translation>option -i: interfaces are numbered from 1 (the list: tarvelin-cli -D)</translation>
    </message>
    <message>
        <source>параметр -i: интерфейса с номером %1 нет, их %2 (список: tarvelin-cli -D)</source>
        <translation>option -i: there is no interface number %1, there are %2 (the list: tarvelin-cli -D)</translation>
    </message>
    <message>
        <source>%1: владелец — другой пользователь (%2)</source>
        <translation>%1: owned by another user (uid %2)</translation>
    </message>
    <message>
        <source>%1: писать в неё могут все, а бита sticky нет</source>
        <translation>%1: writable by all, without the sticky bit</translation>
    </message>
    <message>
        <source>%1: свободно %2 КиБ, а нужно не меньше %3 КиБ</source>
        <translation>%1: %2 KiB free, at least %3 KiB needed</translation>
    </message>
    <message>
        <source>файлу очереди не подошла ни одна папка, очередь только в памяти (%1 МиБ): %2</source>
        <translation>no folder is fit for the spool file, the spool is in memory alone (%1 MiB): %2</translation>
    </message>
    <message>
        <source>захват на %1, буфер %2 КиБ, файл очереди в %3, до %4 МиБ</source>
        <translation>capturing on %1, buffer %2 KiB, spool file in %3, up to %4 MiB</translation>
    </message>
    <message>
        <source>захват на %1, буфер %2 КиБ, очередь только в памяти (%3 МиБ)</source>
        <translation>capturing on %1, buffer %2 KiB, spool in memory alone (%3 MiB)</translation>
    </message>
    <message>
        <source>запускать %1 может только её владелец, %2; своей сборке право захвата даёт команда: sudo setcap cap_net_raw=ep ПАПКА-СБОРКИ/src/capture_helper/tarvelin-capture</source>
        <translation>only its owner, %2, may run %1; a build of your own gets the right to capture with: sudo setcap cap_net_raw=ep BUILD-FOLDER/src/capture_helper/tarvelin-capture</translation>
    </message>
    <message>
        <source>Локал.адрес</source>
        <translation>Local address</translation>
    </message>
    <message>
        <source>-: программы кадров читаются из комментариев файла pcapng, а не из канала; --pid и --pname нужны они (-r ФАЙЛ или -r - &lt; ФАЙЛ)</source>
        <translation>-: the programs of the frames are read from a pcapng file&apos;s comments, not from a pipe; --pid and --pname need them (-r FILE or -r - &lt; FILE)</translation>
    </message>
    <message>
        <source>%1: файл не называет программ (он записан без --process); --pid и --pname нужны они</source>
        <translation>%1: the file names no programs (it was written without --process); --pid and --pname need them</translation>
    </message>
    <message>
        <source>номер процесса</source>
        <translation>a process id</translation>
    </message>
    <message>
        <source>имя программы</source>
        <translation>a program name</translation>
    </message>
    <message>
        <source>%1 компьютера %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>tcpdump сообщает счётчики ядра только в конце захвата: до того они неизвестны (0)</source>
        <translation>tcpdump tells the kernel&apos;s counts only at the end of the capture: until then they are unknown (0)</translation>
    </message>
    <message>
        <source>путь к программе или tcpdump</source>
        <translation>a program path or tcpdump</translation>
    </message>
    <message>
        <source>Использование: tarvelin-cli -r ФАЙЛ [-4|-6] [-w ФАЙЛ] [-c N] [-t] [--ip-header]
                            [--tcp-header] [--crlf] [-U] [--process]
                            [--pid PID] [--pname ИМЯ] [--stats[=СЕКУНДЫ]]
                            [АДРЕСА] [ВЫРАЖЕНИЕ]
               tarvelin-cli -i [АДРЕС|ИНТЕРФЕЙС|N|any] [-p] [-4|-6] [-B КиБ]
                            [--spool МиБ] [-w ФАЙЛ] [-c N] [-t] [--ip-header]
                            [--tcp-header] [--crlf] [-U] [--process]
                            [--pid PID] [--pname ИМЯ] [--stats[=СЕКУНДЫ]]
                            [АДРЕСА] [ВЫРАЖЕНИЕ]
               tarvelin-cli -i ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС]
                            [--remote-helper ПУТЬ|tcpdump] [-p] [-4|-6] [-B КиБ]
                            [--spool МиБ] [-w ФАЙЛ] [-c N] [-t] [--ip-header]
                            [--tcp-header] [--crlf] [-U] [--stats[=СЕКУНДЫ]]
                            [АДРЕСА] [ВЫРАЖЕНИЕ]
               tarvelin-cli -D
               tarvelin-cli --connections

Печатает отчёт о каждой датаграмме IPv4 и IPv6 длиннее 20 байт.

  -r ФАЙЛ             читать датаграммы из файла захвата pcap или pcapng
                      (- для стандартного ввода)
  -i [АДРЕС|ИНТЕРФЕЙС|N|any]
                      захватывать на интерфейсе, у которого есть АДРЕС, на
                      ИНТЕРФЕЙСЕ, на интерфейсе номер N из списка -D или на
                      всех сразу (any) (по умолчанию: собственный адрес
                      компьютера; тогда перед ВЫРАЖЕНИЕМ нужно --)
  -i ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС]
                      захватывать на другом компьютере через ssh (вход без
                      пароля: ключи, агент и ~/.ssh/config пользователя;
                      TARVELIN_SSH заменяет команду ssh), на его ИНТЕРФЕЙСЕ
                      или адресе (по умолчанию на интерфейсе, через который
                      идёт сеанс SSH); трафик самого сеанса не захватывается
  --remote-helper ПУТЬ|tcpdump
                      с -i ssh://: программа захвата на том компьютере (по
                      умолчанию tarvelin-capture из /usr/libexec/tarvelin/,
                      /usr/local/libexec/tarvelin/ или PATH); tcpdump: tcpdump
                      там вместо неё
  -p                  с -i: не включать на интерфейсе приём чужих кадров
                      (режим promiscuous)
  -4, -6              только датаграммы IPv4 (отчёты те же, что у окна с
                      «Только IPv4») или только IPv6
  -B КиБ              с -i: буфер захвата в ядре, в КиБ (по умолчанию 65536;
                      память занята им, пока идёт захват)
  --spool МиБ         с -i: сколько самое большее держит файл очереди, где
                      кадры ждут своих отчётов (по умолчанию 1024 или четверть
                      свободного места в его папке, если это меньше; 0: без
                      файла)
  -w ФАЙЛ             ещё и сохранять кадры в ФАЙЛ (pcap): с -i кадры, которые
                      пропускает ВЫРАЖЕНИЕ, с -r кадры датаграмм, о которых
                      напечатан отчёт
                      (ФАЙЛ на .pcapng: файл pcapng, с --process у каждого кадра
                      комментарий с его программой)
  -U                  записывать каждый кадр (-w) и каждый отчёт сразу, не
                      копя их в буфере
  -c N                остановиться после N отчётов
  -t                  начинать каждый отчёт со строки времени захвата
                      (ГГГГ-ММ-ДД ЧЧ:ММ:СС.мммммм, местное время)
  --ip-header         печатать текст заголовка IP перед каждым отчётом
  --tcp-header        печатать текст заголовка TCP перед каждым отчётом
  --crlf              заканчивать строки отчётов на CR LF, как в окне и в
                      журнале пакетов (по умолчанию на LF)
  --process           называть в каждом отчёте программу его датаграммы (с -i
                      по сокетам компьютера, с -r из комментариев файла pcapng)
  --pid PID           только датаграммы процесса с номером PID (скрытые всё
                      равно получают свои номера пакетов); с -r файл pcapng
                      должен называть программы кадров, как у --process
  --pname ИМЯ         только датаграммы программы ИМЯ (всё имя, как в «ИМЯ
                      (PID)» строки Process); с --pid: она же с номером PID
  --stats[=СЕКУНДЫ]   после отчётов (и каждые СЕКУНДЫ секунд) напечатать
                      таблицы узлов, протоколов с портами и (с --process)
                      программ по всем захваченным датаграммам, через
                      табуляцию
  -D                  вывести интерфейсы с их номерами для -i N, адресами и
                      флагами и завершиться
  --connections       вывести TCP-соединения компьютера и завершиться
  -h, --help          вывести эту справку и завершиться
  --version           вывести версию и завершиться

АДРЕСА (адреса IPv4 сравниваются так, как написаны, например 10.0.0.1,
адреса IPv6 как адреса в любой записи, например 2001:db8::1; скрытые
датаграммы всё равно получают свои номера пакетов):
  --outgoing A        только датаграммы от A
  --from A --to B     только датаграммы от A к B
  --between A B       только датаграммы между A и B, в обе стороны

ВЫРАЖЕНИЕ: фильтр захвата на языке фильтров libpcap, например tcp port 80.
Кадры, которые он не пропускает, не получают номеров пакетов, как будто их
не захватывали.
</source>
        <translation>Usage: tarvelin-cli -r FILE [-4|-6] [-w FILE] [-c N] [-t] [--ip-header]
                    [--tcp-header] [--crlf] [-U] [--process] [--pid PID]
                    [--pname NAME] [--stats[=SECONDS]] [ADDRESSES]
                    [EXPRESSION]
       tarvelin-cli -i [ADDRESS|INTERFACE|N|any] [-p] [-4|-6] [-B KiB]
                    [--spool MiB] [-w FILE] [-c N] [-t] [--ip-header]
                    [--tcp-header] [--crlf] [-U] [--process] [--pid PID]
                    [--pname NAME] [--stats[=SECONDS]] [ADDRESSES]
                    [EXPRESSION]
       tarvelin-cli -i ssh://[USER@]HOST[:PORT][/INTERFACE]
                    [--remote-helper PATH|tcpdump] [-p] [-4|-6] [-B KiB]
                    [--spool MiB] [-w FILE] [-c N] [-t] [--ip-header]
                    [--tcp-header] [--crlf] [-U] [--stats[=SECONDS]]
                    [ADDRESSES] [EXPRESSION]
       tarvelin-cli -D
       tarvelin-cli --connections

Prints a report of every IPv4 and IPv6 datagram longer than 20 bytes.

  -r FILE             read the datagrams of a pcap or pcapng capture file
                      (- for standard input)
  -i [ADDRESS|INTERFACE|N|any]
                      capture live on the interface that carries ADDRESS, on
                      INTERFACE, on interface number N of the list of -D, or
                      on every interface at once (any) (default: the
                      computer&apos;s own address; then write -- before an
                      EXPRESSION)
  -i ssh://[USER@]HOST[:PORT][/INTERFACE]
                      capture on another computer through ssh (logging in
                      without a password: the user&apos;s keys, agent and
                      ~/.ssh/config; TARVELIN_SSH replaces the ssh command), on
                      its INTERFACE or address (default: the interface that
                      carries the SSH session); the session&apos;s own traffic is
                      not captured
  --remote-helper PATH|tcpdump
                      with -i ssh://: the capture program on that computer
                      (default: tarvelin-capture from /usr/libexec/tarvelin/,
                      /usr/local/libexec/tarvelin/ or the PATH); tcpdump:
                      tcpdump there in its place
  -p                  with -i: do not put the interface in promiscuous mode
  -4, -6              IPv4 datagrams only (the same reports as the window&apos;s
                      with &quot;IPv4 only&quot;), or IPv6 datagrams only
  -B KiB              with -i: the kernel&apos;s capture buffer in KiB (default
                      65536; taken from memory for as long as the capture runs)
  --spool MiB         with -i: the most the spool file may hold, where frames
                      wait for their reports (default: 1024, or a quarter of the
                      free space of its folder when that is less; 0: no file)
  -w FILE             also save frames to FILE (pcap): with -i the frames the
                      EXPRESSION lets through, with -r the frames of the
                      datagrams reported
                      (a FILE named *.pcapng is written as pcapng, with
                      --process each frame&apos;s program as its comment)
  -U                  write each frame (-w) and each report out at once, not
                      gathering them in a buffer
  -c N                stop after N reports
  -t                  start each report with a line of its capture time
                      (YYYY-MM-DD HH:MM:SS.ffffff, local time)
  --ip-header         print the IP header text before each report
  --tcp-header        print the TCP header text before each report
  --crlf              end the reports&apos; lines with CR LF, as the window and the
                      packet log hold them (default: LF)
  --process           name the program of each report&apos;s datagram (with -i from
                      the computer&apos;s sockets, with -r from a pcapng file&apos;s
                      comments)
  --pid PID           only the datagrams of the process with id PID (hidden
                      ones still use their packet numbers); with -r the pcapng
                      file must name the frames&apos; programs, as for --process
  --pname NAME        only the datagrams of the program NAME (the whole name,
                      as in &quot;NAME (PID)&quot; of the Process line); with --pid:
                      that program with id PID
  --stats[=SECONDS]   after the reports (and every SECONDS seconds) print the
                      tables of hosts, of protocols with ports and (with
                      --process) of programs over every datagram captured,
                      tab-separated
  -D                  list the interfaces with their numbers for -i N, their
                      addresses and flags, and exit
  --connections       list the computer&apos;s TCP connections and exit
  -h, --help          print this help and exit
  --version           print the version and exit

ADDRESSES (IPv4 addresses compared as written, e.g. 10.0.0.1, IPv6 addresses
as addresses in any of their forms, e.g. 2001:db8::1; hidden datagrams still
use their packet numbers):
  --outgoing A        only datagrams from A
  --from A --to B     only datagrams from A to B
  --between A B       only datagrams between A and B, either direction

EXPRESSION: a capture filter in libpcap&apos;s filter language, such as
tcp port 80. Frames it does not let through take no packet number, as if
they had not been captured.
</translation>
    </message>
    <message>
        <source>параметр --pid требует номер процесса, целое число от 1 до %1, а не &apos;%2&apos;</source>
        <translation>option --pid needs a process id, a whole number from 1 to %1, not &apos;%2&apos;</translation>
    </message>
    <message>
        <source>в адресе нет имени компьютера</source>
        <translation>the address names no computer</translation>
    </message>
    <message>
        <source>имя пользователя в адресе не годится</source>
        <translation>the user name in the address is not valid</translation>
    </message>
    <message>
        <source>имя компьютера в адресе не годится</source>
        <translation>the computer name in the address is not valid</translation>
    </message>
    <message>
        <source>порт в адресе — не число от 1 до 65535</source>
        <translation>the port in the address is not a number from 1 to 65535</translation>
    </message>
    <message>
        <source>-i %1: %2 (нужно ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС])</source>
        <translation>-i %1: %2 (write ssh://[USER@]HOST[:PORT][/INTERFACE])</translation>
    </message>
    <message>
        <source>--remote-helper используется только с -i ssh://…</source>
        <translation>--remote-helper is used with -i ssh://… only</translation>
    </message>
    <message>
        <source>параметр --stats=СЕКУНДЫ требует число секунд от 1 до %1, а не &apos;%2&apos;</source>
        <translation>option --stats=SECONDS needs a number of seconds from 1 to %1, not &apos;%2&apos;</translation>
    </message>
    <message>
        <source>датаграмм	байт	доля байт	впервые	в последний раз</source>
        <translation>datagrams	bytes	share of bytes	first seen	last seen</translation>
    </message>
    <message>
        <source>остальные (%1)</source>
        <translation>the rest (%1)</translation>
    </message>
    <message>
        <source>сверх %1</source>
        <translation>beyond %1</translation>
    </message>
    <message>
        <source>Узлы</source>
        <translation>Hosts</translation>
    </message>
    <message>
        <source>узел</source>
        <translation>host</translation>
    </message>
    <message>
        <source>Протоколы и порты</source>
        <translation>Protocols and ports</translation>
    </message>
    <message>
        <source>протокол	порт</source>
        <translation>protocol	port</translation>
    </message>
    <message>
        <source>Программы</source>
        <translation>Programs</translation>
    </message>
    <message>
        <source>программа</source>
        <translation>program</translation>
    </message>
</context>
<context>
    <name>tarvelin::PacketPane</name>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Выделить всё</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Найти…</source>
        <translation>Find…</translation>
    </message>
    <message>
        <source>Найти далее</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>Пакеты</source>
        <translation>Packets</translation>
    </message>
</context>
<context>
    <name>tarvelin::PaneFindBar</name>
    <message>
        <source>Учитывать регистр</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>Найти выше</source>
        <translation>Find previous</translation>
    </message>
    <message>
        <source>Найти ниже</source>
        <translation>Find next</translation>
    </message>
    <message>
        <source>Закрыть поиск</source>
        <translation>Close search</translation>
    </message>
    <message>
        <source>Найти:</source>
        <translation>Find:</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Результат поиска</source>
        <translation>Search result</translation>
    </message>
    <message>
        <source>Не найдено</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>Всего: %1</source>
        <translation>Total: %1</translation>
    </message>
    <message>
        <source>Текст, который искать в отчётах (ниже: %1, выше: %2)</source>
        <translation>Text to find in the reports (next: %1, previous: %2)</translation>
    </message>
    <message>
        <source>Различать заглавные и строчные буквы</source>
        <translation>Tell capital and small letters apart</translation>
    </message>
    <message>
        <source>Какое найденное выделено и сколько их всего</source>
        <translation>Which match is selected, and how many there are</translation>
    </message>
</context>
<context>
    <name>tarvelin::RemoteCaptureDialog</name>
    <message>
        <source>Удалённый захват</source>
        <translation>Remote capture</translation>
    </message>
    <message>
        <source>Захват на другом компьютере через ssh: вход без пароля (ключи, агент и ~/.ssh/config), трафик самого сеанса SSH не захватывается.</source>
        <translation>Capture on another computer through ssh: the login takes no password (keys, the agent and ~/.ssh/config), and the SSH session&apos;s own traffic is not captured.</translation>
    </message>
    <message>
        <source>&amp;Недавние:</source>
        <translation>&amp;Recent:</translation>
    </message>
    <message>
        <source>&amp;Компьютер:</source>
        <translation>&amp;Computer:</translation>
    </message>
    <message>
        <source>как решит ssh</source>
        <translation>as ssh chooses</translation>
    </message>
    <message>
        <source>&amp;Пользователь:</source>
        <translation>&amp;User:</translation>
    </message>
    <message>
        <source>П&amp;орт:</source>
        <translation>P&amp;ort:</translation>
    </message>
    <message>
        <source>тот, по которому идёт сеанс SSH</source>
        <translation>the one that carries the SSH session</translation>
    </message>
    <message>
        <source>&amp;Интерфейс:</source>
        <translation>&amp;Interface:</translation>
    </message>
    <message>
        <source>&amp;Захватить</source>
        <translation>C&amp;apture</translation>
    </message>
</context>
<context>
    <name>tarvelin::StatisticsWindow</name>
    <message>
        <source>Статистика</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Считается каждая захваченная датаграмма IPv4 и IPv6, что бы ни выбрали фильтр показа и флажок «Показывать пакеты в окне».</source>
        <translation>Every IPv4 and IPv6 datagram captured is counted, whatever the display filter and the “Show packets in the window” check box.</translation>
    </message>
    <message>
        <source>Весь захват</source>
        <translation>Whole capture</translation>
    </message>
    <message>
        <source>Весь захват на графиках; без отметки — последние 10 минут. Колесо мыши меняет масштаб времени.</source>
        <translation>The whole capture on the charts; unchecked, the last 10 minutes. The mouse wheel zooms the time.</translation>
    </message>
    <message>
        <source>График в PNG…</source>
        <translation>Chart as PNG…</translation>
    </message>
    <message>
        <source>График в SVG…</source>
        <translation>Chart as SVG…</translation>
    </message>
    <message>
        <source>Таблицу в CSV…</source>
        <translation>Table as CSV…</translation>
    </message>
    <message>
        <source>Узлы</source>
        <translation>Hosts</translation>
    </message>
    <message>
        <source>Протоколы и порты</source>
        <translation>Protocols and ports</translation>
    </message>
    <message>
        <source>Программы</source>
        <translation>Programs</translation>
    </message>
    <message>
        <source>Всего: %1 датаграмм, %2 байт</source>
        <translation>Total: %1 datagrams, %2 bytes</translation>
    </message>
    <message>
        <source>не удалось нарисовать график</source>
        <translation>the chart could not be drawn</translation>
    </message>
    <message>
        <source>Сохранить график в SVG</source>
        <translation>Save the chart as SVG</translation>
    </message>
    <message>
        <source>Сохранить график в PNG</source>
        <translation>Save the chart as PNG</translation>
    </message>
    <message>
        <source>Рисунки SVG (*.svg)</source>
        <translation>SVG pictures (*.svg)</translation>
    </message>
    <message>
        <source>Рисунки PNG (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>График не сохранён в %1: %2</source>
        <translation>The chart was not saved to %1: %2</translation>
    </message>
    <message>
        <source>Сохранить таблицу в CSV</source>
        <translation>Save the table as CSV</translation>
    </message>
    <message>
        <source>Таблицы CSV (*.csv)</source>
        <translation>CSV tables (*.csv)</translation>
    </message>
    <message>
        <source>Таблица не сохранена в %1: %2</source>
        <translation>The table was not saved to %1: %2</translation>
    </message>
</context>
<context>
    <name>tarvelin::TForm1</name>
    <message>
        <source>Cписок процессов</source>
        <translation>Process list</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;Выход</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Процесс</source>
        <translation>Process</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Локал.порт</source>
        <translation>Local port</translation>
    </message>
    <message>
        <source>Удал.порт</source>
        <translation>Remote port</translation>
    </message>
    <message>
        <source>Удал.адрес</source>
        <translation>Remote address</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Список процессов</source>
        <translation>Process list</translation>
    </message>
    <message>
        <source>Параметры сканирования</source>
        <translation>Scan parameters</translation>
    </message>
    <message>
        <source>Все пакеты</source>
        <translation>All packets</translation>
    </message>
    <message>
        <source>Мои исходящие пакеты </source>
        <translation>My outgoing packets </translation>
    </message>
    <message>
        <source>Пакеты с  IP </source>
        <translation>Packets from IP </translation>
    </message>
    <message>
        <source>Пакеты с IP</source>
        <translation>Packets from IP</translation>
    </message>
    <message>
        <source>на IP </source>
        <translation>to IP </translation>
    </message>
    <message>
        <source>на IP</source>
        <translation>to IP</translation>
    </message>
    <message>
        <source>Пакеты между </source>
        <translation>Packets between </translation>
    </message>
    <message>
        <source>Пакеты между</source>
        <translation>Packets between</translation>
    </message>
    <message>
        <source>и</source>
        <translation>and</translation>
    </message>
    <message>
        <source>Сохранение</source>
        <translation>Saving</translation>
    </message>
    <message>
        <source>Писать пакеты в ~/KVR.log</source>
        <translation>Write packets to ~/KVR.log</translation>
    </message>
    <message>
        <source>Заголовок IP</source>
        <translation>IP header</translation>
    </message>
    <message>
        <source>Заголовок ТСР</source>
        <translation>TCP header</translation>
    </message>
    <message>
        <source>Отображение</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Показывать пакеты в окне</source>
        <translation>Show packets in the window</translation>
    </message>
    <message>
        <source>Общие итоги</source>
        <translation>Totals</translation>
    </message>
    <message>
        <source>Время скан-я (сек)</source>
        <translation>Scan time (s)</translation>
    </message>
    <message>
        <source>Общий трафик (байт)</source>
        <translation>Total traffic (bytes)</translation>
    </message>
    <message>
        <source>Старт</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Границы</source>
        <translation>Bounds</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Мой компьютер: </source>
        <translation>My computer: </translation>
    </message>
    <message>
        <source>Сетевые интерфейсы не обнаружены.<byte value="xd"/>
Продолжение работы программы не возможно.</source>
        <translation>No network interfaces were found.<byte value="xd"/>
The program cannot go on working.</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Потеряно: %1</source>
        <translation>Lost: %1</translation>
    </message>
    <message>
        <source>Нет списка процессов! Нажмите кнопку &lt;Выдать&gt;</source>
        <translation>No process list! Press the &lt;Process list&gt; button</translation>
    </message>
    <message>
        <source>Нет помеченного процесса!</source>
        <translation>No process is selected!</translation>
    </message>
    <message>
        <source>Открыть файл захвата…</source>
        <translation>Open Capture File…</translation>
    </message>
    <message>
        <source>Сохранить пакеты…</source>
        <translation>Save Packets…</translation>
    </message>
    <message>
        <source>В окне нет пакетов, сохранять нечего.</source>
        <translation>The window shows no packets: there is nothing to save.</translation>
    </message>
    <message>
        <source>Сохранено пакетов: %1
Файл: %2</source>
        <translation>Packets saved: %1
File: %2</translation>
    </message>
    <message>
        <source>Кадры с разными типами канального уровня сохранены как пакеты IP без заголовков канального уровня.</source>
        <translation>Frames of different link types were saved as IP packets without their link-layer headers.</translation>
    </message>
    <message>
        <source>Открыть файл захвата</source>
        <translation>Open Capture File</translation>
    </message>
    <message>
        <source>Файлы захвата (*.pcap *.pcapng *.cap);;Все файлы (*)</source>
        <translation>Capture files (*.pcap *.pcapng *.cap);;All files (*)</translation>
    </message>
    <message>
        <source>Сохранить пакеты (%1) в файл pcap</source>
        <translation>Save %1 Packets to a pcap File</translation>
    </message>
    <message>
        <source>Файлы pcap (*.pcap);;Все файлы (*)</source>
        <translation>pcap files (*.pcap);;All files (*)</translation>
    </message>
    <message>
        <source>Идёт захват пакетов, файл не открыт. Остановите захват кнопкой «Стоп» и откройте файл снова.</source>
        <translation>A capture is running, so the file was not opened. Stop the capture with “Stop” and open the file again.</translation>
    </message>
    <message>
        <source>Журнал прошлого запуска не сохранён в ~/KVR.log.1: %1</source>
        <translation>The log of the previous run was not kept in ~/KVR.log.1: %1</translation>
    </message>
    <message>
        <source>Не удаётся сохранить настройки в файл %1</source>
        <translation>Cannot save the settings to the file %1</translation>
    </message>
    <message>
        <source>%1 (только IPv6)</source>
        <translation>%1 (IPv6 only)</translation>
    </message>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Вы&amp;ход</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Захват</source>
        <translation>&amp;Capture</translation>
    </message>
    <message>
        <source>Только IPv&amp;4</source>
        <translation>IPv&amp;4 only</translation>
    </message>
    <message>
        <source>Только датаграммы IPv4, как у захвата без IPv6; действует со следующего «Старт» или открытого файла</source>
        <translation>IPv4 datagrams only, as a capture without IPv6 has them; takes effect at the next Start or file opened</translation>
    </message>
    <message>
        <source>&amp;Старт/Стоп</source>
        <translation>&amp;Start/Stop</translation>
    </message>
    <message>
        <source>Начать или остановить захват (%1)</source>
        <translation>Start or stop the capture (%1)</translation>
    </message>
    <message>
        <source>Журнал пишет только первый захват после запуска программы; чтобы писать его снова, перезапустите программу</source>
        <translation>Only the first capture after the program starts writes the log; to write it again, restart the program</translation>
    </message>
    <message>
        <source>&amp;Интерфейс</source>
        <translation>&amp;Interface</translation>
    </message>
    <message>
        <source>&amp;Справка</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Помощь</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Информация</source>
        <translation>&amp;Information</translation>
    </message>
    <message>
        <source>Tarvelin показывает каждую захваченную датаграмму IP отчётом</source>
        <translation>Tarvelin shows every captured IP datagram as a report</translation>
    </message>
    <message>
        <source>Показать соединения TCP этого компьютера и их процессы</source>
        <translation>Show this computer&apos;s TCP connections and their processes</translation>
    </message>
    <message>
        <source>Открыть окно помощи</source>
        <translation>Open the help window</translation>
    </message>
    <message>
        <source>Открыть окно сведений о программе</source>
        <translation>Open the window about the program</translation>
    </message>
    <message>
        <source>Закрыть программу</source>
        <translation>Close the program</translation>
    </message>
    <message>
        <source>Соединения TCP и их процессы; выберите строку и нажмите «Границы», чтобы взять её адреса в фильтр «Пакеты между»</source>
        <translation>TCP connections and their processes; select a row and press “Bounds” to take its addresses into the “Packets between” filter</translation>
    </message>
    <message>
        <source>Интерфейс, адрес которого «Границы» берут для фильтра</source>
        <translation>The interface whose address “Bounds” takes for the filter</translation>
    </message>
    <message>
        <source>Собственный адрес компьютера</source>
        <translation>The computer&apos;s own address</translation>
    </message>
    <message>
        <source>Показывать каждую захваченную датаграмму</source>
        <translation>Show every captured datagram</translation>
    </message>
    <message>
        <source>Показывать только датаграммы, отправленные этим компьютером</source>
        <translation>Show only the datagrams this computer sends</translation>
    </message>
    <message>
        <source>Показывать только датаграммы с адреса в левом поле на адрес в правом</source>
        <translation>Show only the datagrams from the address in the left box to the address in the right one</translation>
    </message>
    <message>
        <source>Адрес отправителя для «Пакеты с IP»</source>
        <translation>The source address for “Packets from IP”</translation>
    </message>
    <message>
        <source>Адрес получателя для «Пакеты с IP» — в поле справа</source>
        <translation>The destination address for “Packets from IP” goes in the box on the right</translation>
    </message>
    <message>
        <source>Адрес получателя для «Пакеты с IP»</source>
        <translation>The destination address for “Packets from IP”</translation>
    </message>
    <message>
        <source>Показывать только датаграммы между двумя адресами, в обе стороны</source>
        <translation>Show only the datagrams between two addresses, either direction</translation>
    </message>
    <message>
        <source>Первый адрес для «Пакеты между»</source>
        <translation>The first address for “Packets between”</translation>
    </message>
    <message>
        <source>Второй адрес для «Пакеты между» — в поле справа</source>
        <translation>The second address for “Packets between” goes in the box on the right</translation>
    </message>
    <message>
        <source>Второй адрес для «Пакеты между»</source>
        <translation>The second address for “Packets between”</translation>
    </message>
    <message>
        <source>Записывать отчёт каждой показанной датаграммы в файл ~/KVR.log; журнал пишет первый захват после запуска программы</source>
        <translation>Write the report of every datagram shown to the file ~/KVR.log; the first capture after the program starts writes the log</translation>
    </message>
    <message>
        <source>Писать в журнал и заголовок IP каждой датаграммы</source>
        <translation>Write each datagram&apos;s IP header to the log too</translation>
    </message>
    <message>
        <source>Писать в журнал и заголовок TCP каждой датаграммы</source>
        <translation>Write each datagram&apos;s TCP header to the log too</translation>
    </message>
    <message>
        <source>Показывать отчёты в окне ниже; без отметки захват идёт, но окно не пополняется</source>
        <translation>Show the reports in the pane below; unchecked, the capture goes on but the pane gets nothing new</translation>
    </message>
    <message>
        <source>Сколько секунд идёт захват</source>
        <translation>How many seconds the capture has run</translation>
    </message>
    <message>
        <source>Сколько байт в захваченных датаграммах</source>
        <translation>How many bytes the captured datagrams hold</translation>
    </message>
    <message>
        <source>Взять адреса соединения, выбранного в списке процессов, в фильтр «Пакеты между»</source>
        <translation>Take the addresses of the connection selected in the process list into the “Packets between” filter</translation>
    </message>
    <message>
        <source>Очистить окно отчётов</source>
        <translation>Clear the report pane</translation>
    </message>
    <message>
        <source>Отчёты захваченных датаграмм; найти в них</source>
        <translation>The reports of the captured datagrams; find in them</translation>
    </message>
    <message>
        <source>Имя этого компьютера</source>
        <translation>This computer&apos;s name</translation>
    </message>
    <message>
        <source>Адрес этого компьютера, на интерфейсе которого идёт захват</source>
        <translation>This computer&apos;s address, on whose interface the capture runs</translation>
    </message>
    <message>
        <source>Датаграммы, которые ядро потеряло в этом захвате, не успев передать</source>
        <translation>The datagrams the kernel lost in this capture before it could pass them on</translation>
    </message>
    <message>
        <source>Файлы pcapng (*.pcapng)</source>
        <translation>pcapng files (*.pcapng)</translation>
    </message>
    <message>
        <source>&amp;Программы в отчётах</source>
        <translation>&amp;Programs in reports</translation>
    </message>
    <message>
        <source>Называть в отчёте каждой датаграммы её программу (строка «Process»); действует со следующего отчёта</source>
        <translation>Name the program of each datagram in its report (the “Process” line); takes effect from the next report</translation>
    </message>
    <message>
        <source>&amp;Все программы</source>
        <translation>&amp;All programs</translation>
    </message>
    <message>
        <source>Снова показывать датаграммы всех программ, а не одной, выбранной в списке процессов</source>
        <translation>Show the datagrams of every program again, not only those of the one chosen in the process list</translation>
    </message>
    <message>
        <source>Пакеты программы</source>
        <translation>Packets of this program</translation>
    </message>
    <message>
        <source>Показывать только датаграммы процесса этой строки, сверх фильтра адресов; со следующего отчёта</source>
        <translation>Show only the datagrams of this row&apos;s process, on top of the address filter; from the next report on</translation>
    </message>
    <message>
        <source>Все программы</source>
        <translation>All programs</translation>
    </message>
    <message>
        <source>Программа: %1</source>
        <translation>Program: %1</translation>
    </message>
    <message>
        <source>Окно показывает только датаграммы этой программы, сверх фильтра адресов; файл захвата, в котором программы не записаны, при этом не показывает ничего</source>
        <translation>The window shows only the datagrams of this program, on top of the address filter; a capture file that records no programs shows nothing meanwhile</translation>
    </message>
    <message>
        <source>Снова показывать датаграммы всех программ</source>
        <translation>Show the datagrams of every program again</translation>
    </message>
    <message>
        <source>&amp;Удалённый захват…</source>
        <translation>&amp;Remote capture…</translation>
    </message>
    <message>
        <source>Захват на другом компьютере через ssh; список соединений остаётся этого компьютера</source>
        <translation>Capture on another computer through ssh; the connection list stays this computer&apos;s</translation>
    </message>
    <message>
        <source>тот, по которому идёт сеанс SSH</source>
        <translation>the one that carries the SSH session</translation>
    </message>
    <message>
        <source>Захват на %1, интерфейс %2</source>
        <translation>Capturing on %1, interface %2</translation>
    </message>
    <message>
        <source>&amp;Вид</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>&amp;Статистика</source>
        <translation>&amp;Statistics</translation>
    </message>
    <message>
        <source>Список соединений — этого компьютера; захват идёт на %1</source>
        <translation>The connection list is this computer&apos;s; the capture runs on %1</translation>
    </message>
    <message>
        <source>Все &amp;хосты</source>
        <translation>All &amp;hosts</translation>
    </message>
    <message>
        <source>Снова показывать датаграммы всех хостов, а не одного, выбранного в статистике</source>
        <translation>Show the datagrams of every host again, not only those of the one chosen in the statistics</translation>
    </message>
    <message>
        <source>Все хосты</source>
        <translation>All hosts</translation>
    </message>
    <message>
        <source>Хост: %1</source>
        <translation>Host: %1</translation>
    </message>
    <message>
        <source>Адреса интерфейса там неизвестны (tcpdump их не сообщает): «Мои исходящие пакеты» не показывают ни одного пакета</source>
        <translation>The interface&apos;s addresses there are not known (tcpdump does not tell them): “My outgoing packets” shows no packet</translation>
    </message>
    <message>
        <source>«Мои исходящие пакеты» — пакеты с адресов интерфейса там: %1</source>
        <translation>“My outgoing packets” are the packets from the interface&apos;s addresses there: %1</translation>
    </message>
</context>
<context>
    <name>tarvelin::TForm3</name>
    <message>
        <source>Программа предназначена для отображения запущенных процессов на </source>
        <translation>The program shows the processes running on your </translation>
    </message>
    <message>
        <source>компьютере и чтения пакетов этих процессов, проходящих через  </source>
        <translation>computer and reads the packets of these processes that pass through  </translation>
    </message>
    <message>
        <source>сетевой интерфейс. </source>
        <translation>the network interface. </translation>
    </message>
    <message>
        <source>Работа программы возможна при установленном сетевом интерфейсе </source>
        <translation>The program works when a network interface is installed on </translation>
    </message>
    <message>
        <source>вашего компьютера в ОС Windows XP, при этом должна существовать </source>
        <translation>your computer running Windows XP, and some network must exist - </translation>
    </message>
    <message>
        <source>какая либо сеть - локальная (LAN) или Internet. Запуск программы </source>
        <translation>a local one (LAN) or the Internet. Start the program </translation>
    </message>
    <message>
        <source>производите после подключения к сети.</source>
        <translation>once the computer is connected to the network.</translation>
    </message>
    <message>
        <source>Назначение кнопок:</source>
        <translation>What the buttons do:</translation>
    </message>
    <message>
        <source> «Выдать список» - позволяет отобразить список TCP процессов </source>
        <translation> «Process list» - shows the list of the TCP processes </translation>
    </message>
    <message>
        <source>вашего компьютера;</source>
        <translation>of your computer;</translation>
    </message>
    <message>
        <source>«Границы» - подставляет адреса помеченного процесса в </source>
        <translation>«Bounds» - puts the addresses of the selected process into </translation>
    </message>
    <message>
        <source>«параметры сканирования»;</source>
        <translation>the «scan parameters»;</translation>
    </message>
    <message>
        <source> «Старт» - запускает процесс чтения пакетов, переключаясь в </source>
        <translation> «Start» - starts reading packets and turns into </translation>
    </message>
    <message>
        <source>кнопку «Стоп». </source>
        <translation>the «Stop» button. </translation>
    </message>
    <message>
        <source>Перехваченные пакеты отобразятся в нижнем окне таблицы.</source>
        <translation>The captured packets are shown in the lower pane of the window.</translation>
    </message>
    <message>
        <source> «Очистить» - очищает окно отображения пакетов;</source>
        <translation> «Clear» - clears the packet pane;</translation>
    </message>
    <message>
        <source>Опции сохранения - позволяют сохранить пакеты в файле KVR.log c </source>
        <translation>The saving options - save the packets in the file KVR.log with </translation>
    </message>
    <message>
        <source>возможной расшифровкой </source>
        <translation>optional decoding of the </translation>
    </message>
    <message>
        <source>заголовков IP и TCP</source>
        <translation>IP and TCP headers</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Краткое руководство по работе с программой</source>
        <translation>A short guide to the program</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>tarvelin::TForm4</name>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Версия %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Сайт программы:</source>
        <translation>Program&apos;s web site:</translation>
    </message>
</context>
<context>
    <name>tarvelin::TrafficChartView</name>
    <message>
        <source>другие</source>
        <translation>other</translation>
    </message>
    <message>
        <source>Датаграммы в секунду</source>
        <translation>Datagrams per second</translation>
    </message>
    <message>
        <source>Байты в секунду</source>
        <translation>Bytes per second</translation>
    </message>
    <message>
        <source> (%1 с)</source>
        <translation> (%1 s)</translation>
    </message>
    <message>
        <source>всего: %1 в секунду</source>
        <translation>total: %1 per second</translation>
    </message>
    <message>
        <source>Пока ничего не захвачено.</source>
        <translation>Nothing captured yet.</translation>
    </message>
    <message>
        <source>Сложенные по протоколам области, время с %1 по %2. За это время: %3. Наибольшее значение за секунду: %4.</source>
        <translation>Areas stacked by protocol, time from %1 to %2. In that time: %3. Highest value per second: %4.</translation>
    </message>
</context>
<context>
    <name>tarvelin::TrafficTableModel</name>
    <message>
        <source>остальные (%1)</source>
        <translation>the rest (%1)</translation>
    </message>
    <message>
        <source>сверх %1</source>
        <translation>beyond %1</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Имя узла</source>
        <translation>Host name</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Программа</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>Датаграммы</source>
        <translation>Datagrams</translation>
    </message>
    <message>
        <source>Байты</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>Доля байт</source>
        <translation>Share of bytes</translation>
    </message>
    <message>
        <source>Впервые</source>
        <translation>First seen</translation>
    </message>
    <message>
        <source>В последний раз</source>
        <translation>Last seen</translation>
    </message>
</context>
</TS>
