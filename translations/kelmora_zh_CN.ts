<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="ru_RU">
<context>
    <name>kelmora::Dialogs</name>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Файл был изменен - сохранить изменения?</source>
        <translation>文件已修改，是否保存更改？</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>是(&amp;Y)</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>否(&amp;N)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>В тексте есть символы, которых нет в кодировке %1.<byte value="xd"/>
Сохранить файл в кодировке UTF-8?</source>
        <translation>文本中有 %1 编码不支持的字符。<byte value="xd"/>
是否以 UTF-8 编码保存文件？</translation>
    </message>
    <message>
        <source>Сохранить в UTF-8</source>
        <translation>以 UTF-8 保存</translation>
    </message>
    <message>
        <source>Вернуться к правке</source>
        <translation>返回编辑</translation>
    </message>
    <message>
        <source>Файл изменён другой программой. Перезаписать его?</source>
        <translation>文件已被其他程序修改。是否覆盖？</translation>
    </message>
    <message>
        <source>&amp;Да</source>
        <translation>是(&amp;Y)</translation>
    </message>
    <message>
        <source>&amp;Нет</source>
        <translation>否(&amp;N)</translation>
    </message>
    <message>
        <source>нет такого файла или папки</source>
        <translation>没有这个文件或文件夹</translation>
    </message>
    <message>
        <source>нет доступа</source>
        <translation>拒绝访问</translation>
    </message>
    <message>
        <source>только для чтения</source>
        <translation>只读</translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>на диске нет места, отведённого пользователю</source>
        <translation>用户的磁盘配额已用完</translation>
    </message>
    <message>
        <source>это папка</source>
        <translation>这是文件夹</translation>
    </message>
    <message>
        <source>это не обычный файл</source>
        <translation>这不是普通文件</translation>
    </message>
    <message>
        <source>файл слишком велик</source>
        <translation>文件太大</translation>
    </message>
    <message>
        <source>не хватает памяти</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>файл занят другой программой</source>
        <translation>文件正被其他程序使用</translation>
    </message>
    <message>
        <source>слишком длинный путь</source>
        <translation>路径太长</translation>
    </message>
    <message>
        <source>ошибка чтения или записи</source>
        <translation>读写错误</translation>
    </message>
    <message>
        <source>Не удалось сохранить файл %1</source>
        <translation>无法保存文件 %1</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл %1</source>
        <translation>无法读取文件 %1</translation>
    </message>
    <message>
        <source>Не удалось прочитать папку %1</source>
        <translation>无法读取文件夹 %1</translation>
    </message>
    <message>
        <source>Файл слишком велик для редактора.</source>
        <translation>文件太大，编辑器无法打开。</translation>
    </message>
    <message>
        <source>Не удалось выполнить действие: не хватает памяти.</source>
        <translation>无法完成操作：内存不足。</translation>
    </message>
    <message>
        <source>Не удалось выполнить действие: %1</source>
        <translation>无法完成操作：%1</translation>
    </message>
    <message>
        <source>Не удалось выполнить действие.</source>
        <translation>无法完成操作。</translation>
    </message>
    <message>
        <source>С меткой BOM</source>
        <translation>带 BOM</translation>
    </message>
    <message>
        <source>Другая кодировка</source>
        <translation>其他编码</translation>
    </message>
</context>
<context>
    <name>kelmora::Encoding</name>
    <message>
        <source>UTF-8 с BOM</source>
        <translation>UTF-8 (带 BOM)</translation>
    </message>
</context>
<context>
    <name>kelmora::FuncCount</name>
    <message>
        <source>Функций:  %1 . Из них команд:  %2</source>
        <translation>函数：%1，其中命令：%2</translation>
    </message>
</context>
<context>
    <name>kelmora::TCheckPanel</name>
    <message>
        <source>Закрыть</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Не закрыта скобка</source>
        <translation>括号未闭合</translation>
    </message>
    <message>
        <source>Лишняя закрывающая скобка</source>
        <translation>多余的右括号</translation>
    </message>
    <message>
        <source>Не закрыта строка</source>
        <translation>字符串未闭合</translation>
    </message>
    <message>
        <source>Не закрыт блочный комментарий</source>
        <translation>块注释未闭合</translation>
    </message>
    <message>
        <source>Переменные, не объявленные локальными</source>
        <translation>未声明为局部的变量</translation>
    </message>
    <message>
        <source>Неиспользуемые локальные переменные</source>
        <translation>未使用的局部变量</translation>
    </message>
    <message>
        <source>Неопределённые функции</source>
        <translation>未定义的函数</translation>
    </message>
    <message>
        <source>Невызываемые функции</source>
        <translation>从未调用的函数</translation>
    </message>
    <message>
        <source>Переменная %1 не объявлена локальной в функции %2</source>
        <translation>变量 %1 在函数 %2 中未声明为局部变量</translation>
    </message>
    <message>
        <source>Локальная переменная %1 не используется</source>
        <translation>局部变量 %1 未被使用</translation>
    </message>
    <message>
        <source>Локальная переменная %1 не используется в функции %2</source>
        <translation>局部变量 %1 在函数 %2 中未被使用</translation>
    </message>
    <message>
        <source>Функция %1 нигде не определена</source>
        <translation>函数 %1 没有定义</translation>
    </message>
    <message>
        <source>Функция %1 нигде не вызывается</source>
        <translation>函数 %1 从未被调用</translation>
    </message>
    <message>
        <source>Проверка библиотеки...</source>
        <translation>正在检查库...</translation>
    </message>
    <message>
        <source>Замечаний: %1</source>
        <translation>问题：%1</translation>
    </message>
    <message>
        <source>Замечаний нет</source>
        <translation>没有问题</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Добавить %1 в локальные переменные</source>
        <translation>将 %1 加入局部变量</translation>
    </message>
    <message>
        <source>Убрать %1 из локальных переменных</source>
        <translation>从局部变量中移除 %1</translation>
    </message>
</context>
<context>
    <name>kelmora::TDefinitionTips</name>
    <message>
        <source>%1
Слишком большой файл</source>
        <translation>%1
文件太大</translation>
    </message>
</context>
<context>
    <name>kelmora::TEncodingField</name>
    <message>
        <source>Открыть в кодировке</source>
        <translation>以其他编码重新打开</translation>
    </message>
    <message>
        <source>Кодировка файла</source>
        <translation>文件编码</translation>
    </message>
    <message>
        <source>Файл нельзя прочитать в кодировке %1: в нём есть байты, которых в ней нет.</source>
        <translation>无法以 %1 编码读取该文件：文件中有该编码不存在的字节。</translation>
    </message>
    <message>
        <source>Другая кодировка…</source>
        <translation>其他编码…</translation>
    </message>
</context>
<context>
    <name>kelmora::TForm1</name>
    <message>
        <source>Переход по первым буквам имени</source>
        <translation>按名称开头的字母转到</translation>
    </message>
    <message>
        <source>Путь к папке с lsp-файлами</source>
        <translation>lsp 文件所在文件夹的路径</translation>
    </message>
    <message>
        <source>Недавние папки</source>
        <translation>最近的文件夹</translation>
    </message>
    <message>
        <source>Файлы .lsp есть только во вложенных папках. &lt;a href=&quot;subfolders&quot;&gt;Искать во вложенных папках&lt;/a&gt;</source>
        <translation>.lsp 文件只在子文件夹中。&lt;a href=&quot;subfolders&quot;&gt;搜索子文件夹&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Сканировать</source>
        <translation>扫描</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>По функциям</source>
        <translation>按函数</translation>
    </message>
    <message>
        <source>По файлам</source>
        <translation>按文件</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Со вложенными папками</source>
        <translation>包含子文件夹</translation>
    </message>
    <message>
        <source>Следующий повтор</source>
        <translation>下一个重复项</translation>
    </message>
    <message>
        <source>Где используется</source>
        <translation>查找用法</translation>
    </message>
    <message>
        <source>Перейти к определению</source>
        <translation>转到定义</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>后退</translation>
    </message>
    <message>
        <source>Найти функцию</source>
        <translation>查找函数</translation>
    </message>
    <message>
        <source>Переход</source>
        <translation>转到</translation>
    </message>
    <message>
        <source>Переход к определению, назад, где используется, повторы, кодировка</source>
        <translation>转到定义、后退、查找用法、重复项、编码</translation>
    </message>
    <message>
        <source>Папка с файлами *.lsp</source>
        <translation>*.lsp 文件所在的文件夹</translation>
    </message>
    <message>
        <source>Такой директории не существет<byte value="xd"/>
%1</source>
        <translation>文件夹不存在<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Файл изменён другой программой</source>
        <translation>文件已被其他程序修改</translation>
    </message>
    <message>
        <source>Файл удалён</source>
        <translation>文件已删除</translation>
    </message>
    <message>
        <source>Файл загружается…</source>
        <translation>文件正在加载…</translation>
    </message>
    <message>
        <source>Нет определения: %1</source>
        <translation>没有定义：%1</translation>
    </message>
    <message>
        <source>Повторов: %1</source>
        <translation>重复：%1</translation>
    </message>
    <message>
        <source>Имён, определённых в нескольких файлах (F8 - следующее)</source>
        <translation>在多个文件中定义的名称（F8：下一个）</translation>
    </message>
    <message>
        <source>Не удалось прочитать папку %1</source>
        <translation>无法读取文件夹 %1</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл %1</source>
        <translation>无法读取文件 %1</translation>
    </message>
    <message>
        <source>папок: %1</source>
        <translation>文件夹：%1</translation>
    </message>
    <message>
        <source>файлов: %1</source>
        <translation>文件：%1</translation>
    </message>
    <message>
        <source>Пропущено %1</source>
        <translation>已跳过 %1</translation>
    </message>
    <message>
        <source>Проверка</source>
        <translation>检查</translation>
    </message>
    <message>
        <source>Не найден список переменных функции</source>
        <translation>未找到函数的变量表</translation>
    </message>
    <message>
        <source>Что нужно для…</source>
        <translation>依赖项…</translation>
    </message>
</context>
<context>
    <name>kelmora::TForm2</name>
    <message>
        <source>Подождите...</source>
        <translation>请稍候...</translation>
    </message>
</context>
<context>
    <name>kelmora::TFunctionFinder</name>
    <message>
        <source>Имя функции или его буквы</source>
        <translation>函数名或其中的字母</translation>
    </message>
</context>
<context>
    <name>kelmora::TMarkedTreeModel</name>
    <message>
        <source>Команда определена в нескольких файлах:</source>
        <translation>命令在多个文件中定义：</translation>
    </message>
    <message>
        <source>Определена в нескольких файлах:</source>
        <translation>在多个文件中定义：</translation>
    </message>
</context>
<context>
    <name>kelmora::TNeedsPanel</name>
    <message>
        <source>Копировать список загрузки</source>
        <translation>复制加载列表</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Функции (%1)</source>
        <translation>函数 (%1)</translation>
    </message>
    <message>
        <source>Файлы (%1)</source>
        <translation>文件 (%1)</translation>
    </message>
    <message>
        <source>Неопределённые функции (%1)</source>
        <translation>未定义的函数 (%1)</translation>
    </message>
    <message>
        <source>Чтение библиотеки...</source>
        <translation>正在读取库...</translation>
    </message>
    <message>
        <source>Функция %1 нигде не определена</source>
        <translation>函数 %1 没有定义</translation>
    </message>
    <message>
        <source>Для %1 нужно функций: %2, файлов: %3</source>
        <translation>%1 需要函数: %2, 文件: %3</translation>
    </message>
    <message>
        <source>Для %1 нужно функций: %2, файлов: %3, неопределённых функций: %4</source>
        <translation>%1 需要函数: %2, 文件: %3, 未定义的函数: %4</translation>
    </message>
</context>
<context>
    <name>kelmora::TUsesPanel</name>
    <message>
        <source>Остановить</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Пропущен слишком большой файл: %1</source>
        <translation>已跳过过大的文件：%1</translation>
    </message>
    <message>
        <source>Поиск использований %1... найдено: %2</source>
        <translation>正在查找 %1 的用法... 已找到：%2</translation>
    </message>
    <message>
        <source>Использования %1: %2 (поиск остановлен)</source>
        <translation>%1 的用法：%2（已停止查找）</translation>
    </message>
    <message>
        <source>Использования %1: %2</source>
        <translation>%1 的用法：%2</translation>
    </message>
</context>
</TS>
