<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>kelmora::Dialogs</name>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Файл был изменен - сохранить изменения?</source>
        <translation>The file has been changed. Save the changes?</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>В тексте есть символы, которых нет в кодировке %1.<byte value="xd"/>
Сохранить файл в кодировке UTF-8?</source>
        <translation>The text has characters that the %1 encoding lacks.<byte value="xd"/>
Save the file in UTF-8?</translation>
    </message>
    <message>
        <source>Сохранить в UTF-8</source>
        <translation>Save in UTF-8</translation>
    </message>
    <message>
        <source>Вернуться к правке</source>
        <translation>Back to Editing</translation>
    </message>
    <message>
        <source>Файл изменён другой программой. Перезаписать его?</source>
        <translation>The file was changed by another program. Overwrite it?</translation>
    </message>
    <message>
        <source>&amp;Да</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Нет</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>нет такого файла или папки</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>нет доступа</source>
        <translation>access denied</translation>
    </message>
    <message>
        <source>только для чтения</source>
        <translation>read-only</translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>на диске нет места, отведённого пользователю</source>
        <translation>the user&apos;s disk quota is used up</translation>
    </message>
    <message>
        <source>это папка</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>это не обычный файл</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>файл слишком велик</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>не хватает памяти</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>файл занят другой программой</source>
        <translation>the file is in use by another program</translation>
    </message>
    <message>
        <source>слишком длинный путь</source>
        <translation>the path is too long</translation>
    </message>
    <message>
        <source>ошибка чтения или записи</source>
        <translation>read or write error</translation>
    </message>
    <message>
        <source>Не удалось сохранить файл %1</source>
        <translation>Could not save the file %1</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл %1</source>
        <translation>Could not read the file %1</translation>
    </message>
    <message>
        <source>Не удалось прочитать папку %1</source>
        <translation>Could not read the folder %1</translation>
    </message>
    <message>
        <source>Файл слишком велик для редактора.</source>
        <translation>The file is too large for the editor.</translation>
    </message>
    <message>
        <source>Не удалось выполнить действие: не хватает памяти.</source>
        <translation>Could not complete the action: out of memory.</translation>
    </message>
    <message>
        <source>Не удалось выполнить действие: %1</source>
        <translation>Could not complete the action: %1</translation>
    </message>
    <message>
        <source>Не удалось выполнить действие.</source>
        <translation>Could not complete the action.</translation>
    </message>
    <message>
        <source>С меткой BOM</source>
        <translation>With BOM</translation>
    </message>
    <message>
        <source>Другая кодировка</source>
        <translation>Other Encoding</translation>
    </message>
</context>
<context>
    <name>kelmora::Encoding</name>
    <message>
        <source>UTF-8 с BOM</source>
        <translation>UTF-8 with BOM</translation>
    </message>
</context>
<context>
    <name>kelmora::FuncCount</name>
    <message>
        <source>Функций:  %1 . Из них команд:  %2</source>
        <translation>Functions: %1. Commands among them: %2</translation>
    </message>
</context>
<context>
    <name>kelmora::TCheckPanel</name>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Не закрыта скобка</source>
        <translation>Unclosed parenthesis</translation>
    </message>
    <message>
        <source>Лишняя закрывающая скобка</source>
        <translation>Extra closing parenthesis</translation>
    </message>
    <message>
        <source>Не закрыта строка</source>
        <translation>Unclosed string</translation>
    </message>
    <message>
        <source>Не закрыт блочный комментарий</source>
        <translation>Unclosed block comment</translation>
    </message>
    <message>
        <source>Переменные, не объявленные локальными</source>
        <translation>Variables not declared local</translation>
    </message>
    <message>
        <source>Неиспользуемые локальные переменные</source>
        <translation>Unused local variables</translation>
    </message>
    <message>
        <source>Неопределённые функции</source>
        <translation>Undefined functions</translation>
    </message>
    <message>
        <source>Невызываемые функции</source>
        <translation>Functions never called</translation>
    </message>
    <message>
        <source>Переменная %1 не объявлена локальной в функции %2</source>
        <translation>Variable %1 is not declared local in function %2</translation>
    </message>
    <message>
        <source>Локальная переменная %1 не используется</source>
        <translation>Local variable %1 is not used</translation>
    </message>
    <message>
        <source>Локальная переменная %1 не используется в функции %2</source>
        <translation>Local variable %1 is not used in function %2</translation>
    </message>
    <message>
        <source>Функция %1 нигде не определена</source>
        <translation>Function %1 is not defined anywhere</translation>
    </message>
    <message>
        <source>Функция %1 нигде не вызывается</source>
        <translation>Function %1 is never called</translation>
    </message>
    <message>
        <source>Проверка библиотеки...</source>
        <translation>Checking the library...</translation>
    </message>
    <message>
        <source>Замечаний: %1</source>
        <translation>Findings: %1</translation>
    </message>
    <message>
        <source>Замечаний нет</source>
        <translation>No findings</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Добавить %1 в локальные переменные</source>
        <translation>Add %1 to the local variables</translation>
    </message>
    <message>
        <source>Убрать %1 из локальных переменных</source>
        <translation>Remove %1 from the local variables</translation>
    </message>
</context>
<context>
    <name>kelmora::TDefinitionTips</name>
    <message>
        <source>%1
Слишком большой файл</source>
        <translation>%1
File too large</translation>
    </message>
</context>
<context>
    <name>kelmora::TEncodingField</name>
    <message>
        <source>Открыть в кодировке</source>
        <translation>Reopen with Encoding</translation>
    </message>
    <message>
        <source>Кодировка файла</source>
        <translation>File encoding</translation>
    </message>
    <message>
        <source>Файл нельзя прочитать в кодировке %1: в нём есть байты, которых в ней нет.</source>
        <translation>The file cannot be read as %1: it holds bytes that this encoding does not have.</translation>
    </message>
    <message>
        <source>Другая кодировка…</source>
        <translation>Other Encoding…</translation>
    </message>
</context>
<context>
    <name>kelmora::TForm1</name>
    <message>
        <source>Переход по первым буквам имени</source>
        <translation>Go to a name by its first letters</translation>
    </message>
    <message>
        <source>Путь к папке с lsp-файлами</source>
        <translation>Path to the folder with lsp files</translation>
    </message>
    <message>
        <source>Недавние папки</source>
        <translation>Recent Folders</translation>
    </message>
    <message>
        <source>Файлы .lsp есть только во вложенных папках. &lt;a href=&quot;subfolders&quot;&gt;Искать во вложенных папках&lt;/a&gt;</source>
        <translation>The .lsp files are only in subfolders. &lt;a href=&quot;subfolders&quot;&gt;Search subfolders&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Сканировать</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Revert</translation>
    </message>
    <message>
        <source>По функциям</source>
        <translation>By Function</translation>
    </message>
    <message>
        <source>По файлам</source>
        <translation>By File</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Со вложенными папками</source>
        <translation>Include Subfolders</translation>
    </message>
    <message>
        <source>Следующий повтор</source>
        <translation>Next Duplicate</translation>
    </message>
    <message>
        <source>Где используется</source>
        <translation>Find Usages</translation>
    </message>
    <message>
        <source>Перейти к определению</source>
        <translation>Go to Definition</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Найти функцию</source>
        <translation>Find Function</translation>
    </message>
    <message>
        <source>Переход</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>Переход к определению, назад, где используется, повторы, кодировка</source>
        <translation>Go to definition, back, find usages, duplicates, encoding</translation>
    </message>
    <message>
        <source>Папка с файлами *.lsp</source>
        <translation>Folder with *.lsp Files</translation>
    </message>
    <message>
        <source>Такой директории не существет<byte value="xd"/>
%1</source>
        <translation>No such folder<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Файл изменён другой программой</source>
        <translation>File changed by another program</translation>
    </message>
    <message>
        <source>Файл удалён</source>
        <translation>File deleted</translation>
    </message>
    <message>
        <source>Файл загружается…</source>
        <translation>The file is loading…</translation>
    </message>
    <message>
        <source>Нет определения: %1</source>
        <translation>No definition: %1</translation>
    </message>
    <message>
        <source>Повторов: %1</source>
        <translation>Duplicates: %1</translation>
    </message>
    <message>
        <source>Имён, определённых в нескольких файлах (F8 - следующее)</source>
        <translation>Names defined in more than one file (F8: next)</translation>
    </message>
    <message>
        <source>Не удалось прочитать папку %1</source>
        <translation>Could not read the folder %1</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл %1</source>
        <translation>Could not read the file %1</translation>
    </message>
    <message>
        <source>папок: %1</source>
        <translation>folders: %1</translation>
    </message>
    <message>
        <source>файлов: %1</source>
        <translation>files: %1</translation>
    </message>
    <message>
        <source>Пропущено %1</source>
        <translation>Skipped %1</translation>
    </message>
    <message>
        <source>Проверка</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Не найден список переменных функции</source>
        <translation>The function&apos;s variable list was not found</translation>
    </message>
    <message>
        <source>Что нужно для…</source>
        <translation>Dependencies…</translation>
    </message>
</context>
<context>
    <name>kelmora::TForm2</name>
    <message>
        <source>Подождите...</source>
        <translation>Please wait...</translation>
    </message>
</context>
<context>
    <name>kelmora::TFunctionFinder</name>
    <message>
        <source>Имя функции или его буквы</source>
        <translation>Function name or some of its letters</translation>
    </message>
</context>
<context>
    <name>kelmora::TMarkedTreeModel</name>
    <message>
        <source>Команда определена в нескольких файлах:</source>
        <translation>Command defined in more than one file:</translation>
    </message>
    <message>
        <source>Определена в нескольких файлах:</source>
        <translation>Defined in more than one file:</translation>
    </message>
</context>
<context>
    <name>kelmora::TNeedsPanel</name>
    <message>
        <source>Копировать список загрузки</source>
        <translation>Copy Load List</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Функции (%1)</source>
        <translation>Functions (%1)</translation>
    </message>
    <message>
        <source>Файлы (%1)</source>
        <translation>Files (%1)</translation>
    </message>
    <message>
        <source>Неопределённые функции (%1)</source>
        <translation>Undefined functions (%1)</translation>
    </message>
    <message>
        <source>Чтение библиотеки...</source>
        <translation>Reading the library...</translation>
    </message>
    <message>
        <source>Функция %1 нигде не определена</source>
        <translation>Function %1 is not defined anywhere</translation>
    </message>
    <message>
        <source>Для %1 нужно функций: %2, файлов: %3</source>
        <translation>%1 needs functions: %2, files: %3</translation>
    </message>
    <message>
        <source>Для %1 нужно функций: %2, файлов: %3, неопределённых функций: %4</source>
        <translation>%1 needs functions: %2, files: %3, undefined functions: %4</translation>
    </message>
</context>
<context>
    <name>kelmora::TUsesPanel</name>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Пропущен слишком большой файл: %1</source>
        <translation>Skipped, file too large: %1</translation>
    </message>
    <message>
        <source>Поиск использований %1... найдено: %2</source>
        <translation>Searching for usages of %1... found: %2</translation>
    </message>
    <message>
        <source>Использования %1: %2 (поиск остановлен)</source>
        <translation>Usages of %1: %2 (search stopped)</translation>
    </message>
    <message>
        <source>Использования %1: %2</source>
        <translation>Usages of %1: %2</translation>
    </message>
</context>
</TS>
