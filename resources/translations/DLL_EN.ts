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
    <name>FieldCheck</name>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>请输入一个正整数。</source>
        <translation>Please enter a positive integer.</translation>
    </message>
    <message>
        <source>请输入一个 %1 至 %2 之间的整数。</source>
        <translation>Please enter an integer between %1 and %2.</translation>
    </message>
    <message>
        <source>请输入一个数字。</source>
        <translation>Please enter a number.</translation>
    </message>
    <message>
        <source>请输入一个 %1 至 %2 之间的数字。</source>
        <translation>Please enter a number between %1 and %2.</translation>
    </message>
</context>
<context>
    <name>vantrel::CDlgGetInput</name>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
</context>
<context>
    <name>vantrel::CDlgMacPara</name>
    <message>
        <source>机器设置</source>
        <translation>Machine Settings</translation>
    </message>
    <message>
        <source>基本参数</source>
        <translation>Basic Parameters</translation>
    </message>
    <message>
        <source>全刀位置X(-2000~2000)(*0.1mm)</source>
        <translation>Full-cut knife X (-2000~2000)(*0.1mm)</translation>
    </message>
    <message>
        <source>全刀位置Y(-2000~2000)(*0.1mm)</source>
        <translation>Full-cut knife Y (-2000~2000)(*0.1mm)</translation>
    </message>
    <message>
        <source>半刀位置X(-2000~2000)(*0.1mm)</source>
        <translation>Half-cut knife X (-2000~2000)(*0.1mm)</translation>
    </message>
    <message>
        <source>半刀位置Y(-2000~2000)(*0.1mm)</source>
        <translation>Half-cut knife Y (-2000~2000)(*0.1mm)</translation>
    </message>
    <message>
        <source>机器X向实际长度(200~8000mm)</source>
        <translation>Machine X length (200~8000mm)</translation>
    </message>
    <message>
        <source>机器Y向实际长度(200~5000mm)</source>
        <translation>Machine Y length (200~5000mm)</translation>
    </message>
    <message>
        <source>X向1米实际输出(*0.1mm)</source>
        <translation>X output for 1 m (*0.1mm)</translation>
    </message>
    <message>
        <source>Y向1米实际输出(*0.1mm)</source>
        <translation>Y output for 1 m (*0.1mm)</translation>
    </message>
    <message>
        <source>Y向边距调整(0~100mm)</source>
        <translation>Y margin (0~100mm)</translation>
    </message>
    <message>
        <source>垂直度校正(50~150)(100)</source>
        <translation>Squareness (50~150)(100)</translation>
    </message>
    <message>
        <source>其他参数</source>
        <translation>Other Parameters</translation>
    </message>
    <message>
        <source>笔压(10~100)</source>
        <translation>Pen pressure (10~100)</translation>
    </message>
    <message>
        <source>全刀刀压(10~100)</source>
        <translation>Full-cut pressure (10~100)</translation>
    </message>
    <message>
        <source>半刀刀压(10~100)</source>
        <translation>Half-cut pressure (10~100)</translation>
    </message>
    <message>
        <source>全刀下刀延时(0~250ms)</source>
        <translation>Full-cut knife-down delay (0~250ms)</translation>
    </message>
    <message>
        <source>半刀下刀延时(0~250ms)</source>
        <translation>Half-cut knife-down delay (0~250ms)</translation>
    </message>
    <message>
        <source>裁纸起点Y值(mm)</source>
        <translation>Paper cut start Y (mm)</translation>
    </message>
    <message>
        <source>裁纸终点Y值(mm)</source>
        <translation>Paper cut end Y (mm)</translation>
    </message>
    <message>
        <source>工作完成后，机头停止位置：</source>
        <translation>Head stops after work at:</translation>
    </message>
    <message>
        <source>坐标：</source>
        <translation>Coordinates:</translation>
    </message>
    <message>
        <source>X轴每mm的脉冲数</source>
        <translation>X pulses per mm</translation>
    </message>
    <message>
        <source>Y轴每mm的脉冲数</source>
        <translation>Y pulses per mm</translation>
    </message>
    <message>
        <source>液晶面板语言(0-中文,1-英文)</source>
        <translation>Panel language (0 Chinese, 1 English)</translation>
    </message>
    <message>
        <source>机器仪IP(重启生效)</source>
        <translation>Machine IP (after restart)</translation>
    </message>
    <message>
        <source>绘图速度(1~100cm/s)</source>
        <translation>Drawing speed (1~100cm/s)</translation>
    </message>
    <message>
        <source>全刀切割速度(1~100cm/s)</source>
        <translation>Full-cut speed (1~100cm/s)</translation>
    </message>
    <message>
        <source>半刀切割速度(1~100cm/s)</source>
        <translation>Half-cut speed (1~100cm/s)</translation>
    </message>
    <message>
        <source>空程速度(1~100cm/s)</source>
        <translation>Travel speed (1~100cm/s)</translation>
    </message>
    <message>
        <source>自动绘图</source>
        <translation>Automatic Work</translation>
    </message>
    <message>
        <source>数据目录下有文件时自动工作</source>
        <translation>Work automatically when the data folder holds files</translation>
    </message>
    <message>
        <source>数据目录</source>
        <translation>Data Folder</translation>
    </message>
    <message>
        <source>机器端口(1~65535)</source>
        <translation>Machine port (1~65535)</translation>
    </message>
</context>
<context>
    <name>vantrel::CDlgImportTools</name>
    <message>
        <source>导入刀具</source>
        <translation>Import Tools</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>其它：</source>
        <translation>Others:</translation>
    </message>
    <message>
        <source>DXF 图层</source>
        <translation>DXF layers</translation>
    </message>
    <message>
        <source>图层</source>
        <translation>Layer</translation>
    </message>
    <message>
        <source>SVG 颜色</source>
        <translation>SVG colours</translation>
    </message>
    <message>
        <source>颜色 (#RRGGBB)</source>
        <translation>Colour (#RRGGBB)</translation>
    </message>
    <message>
        <source>刀具</source>
        <translation>Tool</translation>
    </message>
    <message>
        <source>笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>半刀</source>
        <translation>Half cut</translation>
    </message>
    <message>
        <source>全刀</source>
        <translation>Full cut</translation>
    </message>
    <message>
        <source>图层名不能含有逗号：%1</source>
        <translation>A layer name cannot hold a comma: %1</translation>
    </message>
    <message>
        <source>颜色请写成 #RRGGBB：%1</source>
        <translation>Write the colour as #RRGGBB: %1</translation>
    </message>
</context>
<context>
    <name>vantrel::CDlgSetClr</name>
    <message>
        <source>背景：</source>
        <translation>Background:</translation>
    </message>
    <message>
        <source>边框：</source>
        <translation>Frame:</translation>
    </message>
    <message>
        <source>笔：</source>
        <translation>Pen:</translation>
    </message>
    <message>
        <source>全刀：</source>
        <translation>Full cut:</translation>
    </message>
    <message>
        <source>半刀：</source>
        <translation>Half cut:</translation>
    </message>
    <message>
        <source>显示设置</source>
        <translation>Display Settings</translation>
    </message>
    <message>
        <source>颜色设置</source>
        <translation>Colours</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore Defaults</translation>
    </message>
    <message>
        <source>相关选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>显示切割起点和方向</source>
        <translation>Show cut start points and directions</translation>
    </message>
    <message>
        <source>显示切割顺序</source>
        <translation>Show cutting order</translation>
    </message>
    <message>
        <source>显示区大小</source>
        <translation>Display Area Size</translation>
    </message>
    <message>
        <source>X向(mm):</source>
        <translation>X (mm):</translation>
    </message>
    <message>
        <source>Y向(mm):</source>
        <translation>Y (mm):</translation>
    </message>
</context>
<context>
    <name>vantrel::CDlgSetDir</name>
    <message>
        <source>软件设置</source>
        <translation>Software Settings</translation>
    </message>
    <message>
        <source>绘图设置</source>
        <translation>Plot Settings</translation>
    </message>
    <message>
        <source>PLT文件单位（公制请填1000，英制请填1016）</source>
        <translation>PLT file unit (metric 1000, imperial 1016)</translation>
    </message>
    <message>
        <source>PLT文件分段长度(0~3000mm)(小于100mm不分段)</source>
        <translation>PLT page length (0~3000mm) (no split below 100mm)</translation>
    </message>
    <message>
        <source>全刀笔号(0~9)</source>
        <translation>Full-cut pen number (0~9)</translation>
    </message>
    <message>
        <source>半刀笔号(0~9)</source>
        <translation>Half-cut pen number (0~9)</translation>
    </message>
    <message>
        <source>plt文件笔号分析</source>
        <translation>Analyse PLT pen numbers</translation>
    </message>
    <message>
        <source>(注:半刀，全刀之外的笔号全部识别为笔)</source>
        <translation>(Note: every other pen number draws with the pen)</translation>
    </message>
    <message>
        <source>自动忽略左侧空白(图形平移到左边)</source>
        <translation>Ignore blank space on the left (move graphics left)</translation>
    </message>
    <message>
        <source>自动忽略下边空白(图形平移到下边)</source>
        <translation>Ignore blank space at the bottom (move graphics down)</translation>
    </message>
    <message>
        <source>读取绘图文件时自动识别外轮廓</source>
        <translation>Find outlines when reading plot files</translation>
    </message>
    <message>
        <source>手动打开绘图文件后自动删除</source>
        <translation>Delete plot files after opening them by hand</translation>
    </message>
    <message>
        <source>自动工作时第一页也要按面板上的&quot;确定&quot;按钮</source>
        <translation>In automatic work, confirm the first page on the panel too</translation>
    </message>
    <message>
        <source>切割效果</source>
        <translation>Cutting</translation>
    </message>
    <message>
        <source>锐角处抬刀</source>
        <translation>Raise the knife at sharp angles</translation>
    </message>
    <message>
        <source>锐角补偿(0~2.0mm)</source>
        <translation>Sharp-angle compensation (0~2.0mm)</translation>
    </message>
    <message>
        <source>起刀、收刀补偿(0~2.0mm)</source>
        <translation>Start and end compensation (0~2.0mm)</translation>
    </message>
    <message>
        <source>其它</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>PLT文件保存X向缩放比例(100~10000 千分数)</source>
        <translation>PLT export X scale (100~10000 per mille)</translation>
    </message>
    <message>
        <source>PLT文件保存Y向缩放比例(100~10000 千分数)</source>
        <translation>PLT export Y scale (100~10000 per mille)</translation>
    </message>
    <message>
        <source>HP-GL (*.plt);;所有文件 (*)</source>
        <translation>HP-GL (*.plt);;All files (*)</translation>
    </message>
    <message>
        <source>找到</source>
        <translation>Find </translation>
    </message>
    <message>
        <source>文件打开失败!</source>
        <translation>The file could not be opened!</translation>
    </message>
</context>
<context>
    <name>vantrel::CDlgStart</name>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>开始新文件</source>
        <translation>Start New File</translation>
    </message>
    <message>
        <source>重复前一文件</source>
        <translation>Repeat Last File</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>从 %1% 处续切</source>
        <translation>Resume from %1%</translation>
    </message>
    <message>
        <source>从头开始</source>
        <translation>From the Start</translation>
    </message>
</context>
<context>
    <name>vantrel::CMainFrame</name>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>机台与落位(&amp;T)</source>
        <translation>&amp;Table and Placement</translation>
    </message>
    <message>
        <source>刀路预览(&amp;K)</source>
        <translation>&amp;Knife Path Preview</translation>
    </message>
    <message>
        <source>时间估算(&amp;E)</source>
        <translation>Time &amp;Estimate</translation>
    </message>
    <message>
        <source>加工进度(&amp;P)</source>
        <translation>&amp;Progress</translation>
    </message>
    <message>
        <source>提示处理办法(&amp;M)</source>
        <translation>Explain &amp;Messages</translation>
    </message>
    <message>
        <source>页面状态(&amp;S)</source>
        <translation>Page &amp;State</translation>
    </message>
    <message>
        <source>刀路预览</source>
        <translation>Knife Path Preview</translation>
    </message>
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
        <source>导入刀具	(&amp;I)</source>
        <translation>&amp;Import Tools</translation>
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
        <source>工具栏</source>
        <translation>Toolbar</translation>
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
    <message>
        <source>记录(&amp;R)</source>
        <translation>&amp;Record</translation>
    </message>
    <message>
        <source>生产记录...</source>
        <translation>Production record...</translation>
    </message>
    <message>
        <source>添加文件(&amp;A)...</source>
        <translation>&amp;Add Files...</translation>
    </message>
    <message>
        <source>添加文件 (HP-GL, DXF, SVG)
添加</source>
        <translation>Add files (HP-GL, DXF, SVG)
Add</translation>
    </message>
    <message>
        <source>保存列表(&amp;S)...</source>
        <translation>&amp;Save List...</translation>
    </message>
    <message>
        <source>打开页面存档(&amp;O)...</source>
        <translation>&amp;Open Page Archive...</translation>
    </message>
    <message>
        <source>最近的文件(&amp;R)</source>
        <translation>&amp;Recent Files</translation>
    </message>
    <message>
        <source>清除列表</source>
        <translation>Clear the List</translation>
    </message>
    <message>
        <source>加工(&amp;W)</source>
        <translation>&amp;Work</translation>
    </message>
    <message>
        <source>开始工作(&amp;S)...</source>
        <translation>&amp;Start Work...</translation>
    </message>
    <message>
        <source>暂停工作(&amp;P)</source>
        <translation>&amp;Pause Work</translation>
    </message>
    <message>
        <source>取消任务(&amp;C)</source>
        <translation>&amp;Cancel Task</translation>
    </message>
    <message>
        <source>跟随加工页(&amp;F)</source>
        <translation>&amp;Follow the Page Being Cut</translation>
    </message>
    <message>
        <source>适合屏幕(&amp;W)</source>
        <translation>Fit to &amp;Window</translation>
    </message>
    <message>
        <source>机房...</source>
        <translation>Cutting Room...</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>撤销(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>重做(&amp;R)</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>撤销 %1(&amp;U)</source>
        <translation>&amp;Undo %1</translation>
    </message>
    <message>
        <source>重做 %1(&amp;R)</source>
        <translation>&amp;Redo %1</translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add Files</translation>
    </message>
    <message>
        <source>打开页面存档</source>
        <translation>Open Page Archive</translation>
    </message>
    <message>
        <source>测试文件</source>
        <translation>Test Plot</translation>
    </message>
    <message>
        <source>重新切割</source>
        <translation>Cut Again</translation>
    </message>
    <message>
        <source>删除页面</source>
        <translation>Delete Page</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear the List</translation>
    </message>
    <message>
        <source>移至最前</source>
        <translation>Move to Front</translation>
    </message>
    <message>
        <source>修改份数</source>
        <translation>Change Copies</translation>
    </message>
    <message>
        <source>优化方向</source>
        <translation>Optimise Direction</translation>
    </message>
    <message>
        <source>反向</source>
        <translation>Reverse Direction</translation>
    </message>
    <message>
        <source>转换成绘图</source>
        <translation>Convert to Pen</translation>
    </message>
    <message>
        <source>转换成全刀</source>
        <translation>Convert to Full Cut</translation>
    </message>
    <message>
        <source>转换成半刀</source>
        <translation>Convert to Half Cut</translation>
    </message>
    <message>
        <source>删除曲线</source>
        <translation>Delete Curves</translation>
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
    <message>
        <source>在拐角处分割</source>
        <translation>Split at Corners</translation>
    </message>
</context>
<context>
    <name>vantrel::CMyDlgBar</name>
    <message>
        <source>机器状态</source>
        <translation>Machine State</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>位置:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>控制</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>开始工作</source>
        <translation>Start Work</translation>
    </message>
    <message>
        <source>暂停工作</source>
        <translation>Pause Work</translation>
    </message>
    <message>
        <source>取消任务</source>
        <translation>Cancel Task</translation>
    </message>
    <message>
        <source>落笔</source>
        <translation>Pen Down</translation>
    </message>
    <message>
        <source>全刀</source>
        <translation>Full Cut</translation>
    </message>
    <message>
        <source>半刀</source>
        <translation>Half Cut</translation>
    </message>
    <message>
        <source>气泵</source>
        <translation>Air Pump</translation>
    </message>
    <message>
        <source>设置起点</source>
        <translation>Set Start Point</translation>
    </message>
    <message>
        <source>回原点</source>
        <translation>Go To Origin</translation>
    </message>
    <message>
        <source>机头</source>
        <translation>Head</translation>
    </message>
    <message>
        <source>按住移动</source>
        <translation>While held</translation>
    </message>
    <message>
        <source>每按一次机头移动的距离; 面板有焦点时方向键也可点动</source>
        <translation>How far the head moves at each press; the arrow keys jog too while the panel has the focus</translation>
    </message>
    <message>
        <source>描边: 机头抬起所有刀具沿当前页外框走一圈</source>
        <translation>Frame: the head goes around the shown page's outline with every tool up</translation>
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
    <message>
        <source>从 %1% 处续切</source>
        <translation>Resume from %1%</translation>
    </message>
    <message>
        <source>从头开始</source>
        <translation>Cut Again from the Start</translation>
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
    <message>
        <source>缩放到页面(&amp;G)</source>
        <translation>Zoom to &amp;Page</translation>
    </message>
    <message>
        <source>缩放到选中(&amp;L)</source>
        <translation>Zoom to Se&amp;lection</translation>
    </message>
    <message>
        <source>放大(&amp;I)</source>
        <translation>Zoom &amp;In</translation>
    </message>
    <message>
        <source>缩小(&amp;U)</source>
        <translation>Zoom O&amp;ut</translation>
    </message>
    <message>
        <source>切割所选</source>
        <translation>Cut Selected</translation>
    </message>
</context>
<context>
    <name>vantrel::HistoryView</name>
    <message>
        <source>生产记录</source>
        <translation>Production Record</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>页</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>剩余份数</source>
        <translation>Copies left</translation>
    </message>
    <message>
        <source>笔(米)</source>
        <translation>Pen (m)</translation>
    </message>
    <message>
        <source>半切(米)</source>
        <translation>Half cut (m)</translation>
    </message>
    <message>
        <source>全切(米)</source>
        <translation>Full cut (m)</translation>
    </message>
    <message>
        <source>空走(米)</source>
        <translation>Travel (m)</translation>
    </message>
    <message>
        <source>用时(秒)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>估计(秒)</source>
        <translation>Estimate (s)</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>页数</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>用时(小时)</source>
        <translation>Time (h)</translation>
    </message>
    <message>
        <source>页面</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>每日合计</source>
        <translation>Totals per day</translation>
    </message>
    <message>
        <source>刀具寿命</source>
        <translation>Knife life</translation>
    </message>
    <message>
        <source>导出CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>重新切割</source>
        <translation>Cut again</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>文件名中的文字</source>
        <translation>Text in the file name</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>刀具</source>
        <translation>Tool</translation>
    </message>
    <message>
        <source>换刀后已走(米)</source>
        <translation>Since blade change (m)</translation>
    </message>
    <message>
        <source>提醒上限(米, 0 = 不提醒)</source>
        <translation>Reminder limit (m, 0 = none)</translation>
    </message>
    <message>
        <source>上次换刀</source>
        <translation>Last changed</translation>
    </message>
    <message>
        <source>笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>半切刀</source>
        <translation>Half-cut knife</translation>
    </message>
    <message>
        <source>全切刀</source>
        <translation>Full-cut knife</translation>
    </message>
    <message>
        <source>更换刀片</source>
        <translation>Blade changed</translation>
    </message>
    <message>
        <source>%1 页</source>
        <translation>%1 pages</translation>
    </message>
    <message>
        <source>从未</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>已换笔</source>
        <translation>Pen changed</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>正在读取机房的记录...</source>
        <translation>Reading the room's record...</translation>
    </message>
</context>
<context>
    <name>vantrel::RoomView</name>
    <message>
        <source>机房</source>
        <translation>Cutting Room</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>页</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>最后联系</source>
        <translation>Last contact</translation>
    </message>
    <message>
        <source>台面(毫米)</source>
        <translation>Table (mm)</translation>
    </message>
    <message>
        <source>刀具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Queued</translation>
    </message>
    <message>
        <source>已认领</source>
        <translation>Claimed</translation>
    </message>
    <message>
        <source>切割中</source>
        <translation>Cutting</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>机房的页</source>
        <translation>The room's pages</translation>
    </message>
    <message>
        <source>空闲</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>已离开</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>半切刀</source>
        <translation>Half-cut knife</translation>
    </message>
    <message>
        <source>全切刀</source>
        <translation>Full-cut knife</translation>
    </message>
    <message>
        <source>%1 第 %2 页</source>
        <translation>%1, page %2</translation>
    </message>
    <message>
        <source>失联</source>
        <translation>Away</translation>
    </message>
    <message>
        <source>%1 秒前</source>
        <translation>%1 s ago</translation>
    </message>
    <message>
        <source>工位数: %1</source>
        <translation>Stations: %1</translation>
    </message>
    <message>
        <source>各工位</source>
        <translation>Stations</translation>
    </message>
</context>
</TS>
