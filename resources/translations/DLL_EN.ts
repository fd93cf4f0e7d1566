<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AboutBox</name>
    <message>
        <source>关于 Vantrel</source>
        <translation>About Vantrel</translation>
    </message>
    <message>
        <source>Vantrel %1 版</source>
        <translation>Vantrel version %1</translation>
    </message>
    <message>
        <source>发布日期 %1</source>
        <translation>Released %1</translation>
    </message>
</context>
<context>
    <name>CVantrelApp</name>
    <message>
        <source>通信端口初始化失败。</source>
        <translation>The communication ports could not be set up.</translation>
    </message>
</context>
<context>
    <name>vantrel::CDlgGetInput</name>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>请输入一个数字。</source>
        <translation>Please enter a number.</translation>
    </message>
</context>
<context>
    <name>vantrel::CMainFrame</name>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>测试文件(&amp;T)</source>
        <translation>&amp;Test Files</translation>
    </message>
    <message>
        <source>设置(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>网线</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>软件设置	(&amp;S)</source>
        <translation>&amp;Software Settings</translation>
    </message>
    <message>
        <source>显示设置	(&amp;D)</source>
        <translation>&amp;Display Settings</translation>
    </message>
    <message>
        <source>参数说明	(&amp;M)</source>
        <translation>Parameter &amp;Manual</translation>
    </message>
    <message>
        <source>Language(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于 Vantrel(&amp;A)...</source>
        <translation>&amp;About Vantrel...</translation>
    </message>
    <message>
        <source>显示程序信息，版本号和版权
关于</source>
        <translation>Show program information, version and copyright
About</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>工具栏</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>添加plt文件
添加</source>
        <translation>Add a plot file
Add</translation>
    </message>
    <message>
        <source>保存当前列表到一个plt文件
保存</source>
        <translation>Save the list to a plot file
Save</translation>
    </message>
    <message>
        <source>设置机器参数
设置机器参数</source>
        <translation>Machine parameters
Machine parameters</translation>
    </message>
    <message>
        <source>适合屏幕
适合屏幕</source>
        <translation>Fit the page to the window
Fit to window</translation>
    </message>
    <message>
        <source>隐藏窗口
隐藏窗口</source>
        <translation>Hide the window
Hide window</translation>
    </message>
</context>
<context>
    <name>vantrel::CMyListView</name>
    <message>
        <source>修改份数</source>
        <translation>Change Copies</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>移至最前</source>
        <translation>Move to Front</translation>
    </message>
</context>
<context>
    <name>vantrel::CVantrelView</name>
    <message>
        <source>视图右键菜单</source>
        <translation>View Menu</translation>
    </message>
    <message>
        <source>优化方向	(&amp;O)</source>
        <translation>&amp;Optimise Direction	O</translation>
    </message>
    <message>
        <source>反向	(&amp;F)</source>
        <translation>Reverse &amp;Direction	F</translation>
    </message>
    <message>
        <source>转换成绘图</source>
        <translation>Convert to Pen</translation>
    </message>
    <message>
        <source>转换成全刀	(Ctrl+F)</source>
        <translation>Convert to Full Cut	Ctrl+F</translation>
    </message>
    <message>
        <source>转换成半刀	(Ctrl+H)</source>
        <translation>Convert to Half Cut	Ctrl+H</translation>
    </message>
    <message>
        <source>删除	(DEL)</source>
        <translation>Delete	Del</translation>
    </message>
    <message>
        <source>删除所有绘图数据</source>
        <translation>Delete All Pen Lines</translation>
    </message>
    <message>
        <source>删除所有切割数据</source>
        <translation>Delete All Cut Lines</translation>
    </message>
    <message>
        <source>图形平移至左下角</source>
        <translation>Move to Lower Left Corner</translation>
    </message>
    <message>
        <source>曲线平滑</source>
        <translation>Smooth Curves</translation>
    </message>
</context>
</TS>
