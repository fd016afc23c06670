/*
 * Holds the records of the built-in functions and finds them by position, by name or by a piece of
 * formula text. Name lookups end in one bisection over the sorted records; the span forms first
 * copy the text into a short terminated key. A caller gets either a copy of the whole record or
 * just the entry pointer to call. The data is constant, so lookups need no set-up and share no
 * changing state, but they depend on the records staying in case-insensitive order.
 */
#include "client/formula/builtin_table.h"

#include <cstring>
#include <strings.h>

// A record's category number is the index here, so reordering the names would relabel functions:
// ABS has 2 and falls under the arithmetic name. No record uses 9, the operators. The array is
// const, and it is the extern declaration in the header that lets other sources link to it.
const char* const kIndexFunctionCategoryNames[11] = {
    "全部", "行情", "算术", "数学", "绘图", "时间", "逻辑", "统计", "引用", "运算符", "其它"};

namespace {

// Pastes the entry's name, so F(CLOSE) becomes &IndexFn_CLOSE. The argument is the entry and not
// the record's name, which is how C and CLOSE can bind the same function.
#define F(n) &IndexFn_##n
// Joins adjacent literals into one help text: summary, usage line, parameter line. The arguments
// must therefore be string literals or macros that expand to them. A record adds its notes or
// return value as further literals after the macro.
#define H1(a, b, c) a "\n用法：" b "\n参数：" c
// Closing words for the description of N, written after a literal inside the third argument of H1.
// The limit is advice to the user about speed; nothing in the table enforces it.
#define WIN1024 "N为常数（建议小于1024，否则将计算缓慢）。"
#define WIN8192 "N为常数（建议小于8192，否则将计算缓慢）。"

// Keep the records in strcasecmp order, because Search bisects them: digits and the underscore
// come before letters, and a name comes before its own extensions, as SAR, SAR_KORLAN, SETTLE.
// Change kIndexFunctionCount together with the rows. A surplus row does not compile, but a missing
// one leaves an empty record at the end; every non-empty key then compares greater than the last
// name, and all name lookups fail. An alias such as EMA2 is a full record with its own help that
// binds another record's entry.
const IndexFunctionInfo kTable[kIndexFunctionCount] = {
    {"ABS", 0, 1, 1, F(ABS), 2, H1("求绝对值。", "ABS(X)", "X可为变量或常数。") "\n返回值：X的绝对值。"},
    {"ACOS", 0, 1, 1, F(ACOS), 3, H1("求反余弦值。", "ACOS(X)", "X为-1到1之间的变量或常数。")},
    {"AMOUNT", 0, 0, 0, F(AMOUNT), 1, H1("取得成交额。", "AMOUNT", "无。") "\n说明：返回当前周期的成交额。"},
    {"ASIN", 0, 1, 1, F(ASIN), 3, H1("求反正弦值。", "ASIN(X)", "X为-1到1之间的变量或常数。")},
    {"ATAN", 0, 1, 1, F(ATAN), 3, H1("求反正切值。", "ATAN(X)", "X可为变量或常数。")},
    {"AVEDEV", 0, 2, 2, F(AVEDEV), 7, H1("求平均绝对偏差。", "AVEDEV(X,N)", "X为变量，" WIN8192) "\n说明：X最近N周期与其平均值之差的绝对值的平均。"},
    {"BACKSET", IFF_FUTURE | IFF_FULLRECALC, 2, 2, F(BACKSET), 8, H1("向前赋值。注意：此函数为未来函数。", "BACKSET(X,N)", "X为条件，N可为变量或常数。") "\n说明：若X非0，则将当前位置到N周期前的数值设为1。"},
    {"BARPOS", 0, 0, 0, F(BARPOS), 5, H1("取得当前周期的位置。", "BARPOS", "无。") "\n说明：返回从第一个周期起的序号，第一个周期为1。"},
    {"BARSCOUNT", 0, 0, 1, F(BARSCOUNT), 8, H1("求有效数据的周期数。", "BARSCOUNT 或 BARSCOUNT(X)", "X可为变量或常数，不参与计算。") "\n说明：返回数据的总周期数。"},
    {"BARSLAST", 0, 1, 1, F(BARSLAST), 8, H1("求上一次条件成立到当前的周期数。", "BARSLAST(X)", "X为条件。") "\n示例：BARSLAST(CLOSE>OPEN)表示上一根阳线到当前的周期数。"},
    {"BARSSINCE", 0, 1, 1, F(BARSSINCE), 8, H1("求第一次条件成立到当前的周期数。", "BARSSINCE(X)", "X为条件。") "\n示例：BARSSINCE(HIGH>10)表示最高价第一次超过10到当前的周期数。"},
    {"BARSTATUS", 0, 0, 0, F(BARSTATUS), 5, H1("取得当前周期的位置状态。", "BARSTATUS", "无。") "\n返回值：第一个周期返回1，最后一个周期返回2，其它返回0。"},
    {"BETWEEN", 0, 3, 3, F(BETWEEN), 6, H1("判断是否介于两数之间。", "BETWEEN(A,B,C)", "A、B、C可为变量或常数。") "\n说明：A处于B和C之间时返回1，否则返回0。"},
    {"BONDSINFO", 0, 1, 1, F(BONDSINFO), 8, H1("取得债券数据。", "BONDSINFO(N)", "N为数据编号：") "\n02发行日期，03起息日期，04到期日期，05期限，06发行价，07面值，08票面利率，09剩余天数，\n10付息方式（0贴现，1到期一次还本付息，2定期付息），11年付息次数，\n20全价，21净价，22收益率（%），23修正久期，24凸性，25基点价值，\n33、34、35债券估值数据，\n40、41、42、43为3月、6月、9月、12月合约的转换因子。\n说明：价格取当前周期的收盘价，期货类品种取结算价。"},
    {"BONDSINFO2", 0, 2, 2, F(BONDSINFO2), 8, H1("取得指定债券的数据。", "BONDSINFO2('代码',N)", "代码为引号中的债券代码，N为数据编号（同BONDSINFO）。")},
    {"BONDYIELD", 0, 0, 0, F(BONDYIELD), 8, H1("求债券收益率。", "BONDYIELD", "无。") "\n说明：按当前周期的收盘价计算债券的收益率。"},
    {"C", 0, 0, 0, F(CLOSE), 1, H1("取得收盘价。", "C", "无。") "\n说明：同CLOSE。"},
    {"CEILING", 0, 1, 1, F(CEILING), 2, H1("向上取整。", "CEILING(X)", "X可为变量或常数。") "\n示例：CEILING(12.3)求得13。"},
    {"CLOSE", 0, 0, 0, F(CLOSE), 1, H1("取得收盘价。", "CLOSE", "无。") "\n说明：返回当前周期的收盘价。"},
    {"COLORRGB", 0, 3, 3, F(COLORRGB), 4, H1("合成颜色值。", "COLORRGB(R,G,B)", "R、G、B为0到255之间的红、绿、蓝分量。")},
    {"COS", 0, 1, 1, F(COS), 3, H1("求余弦值。", "COS(X)", "X为弧度。")},
    {"COUNT", 0, 2, 2, F(COUNT), 8, H1("统计满足条件的周期数。", "COUNT(X,N)", "X为条件，" WIN1024) "\n说明：统计最近N周期中X成立的周期数，若N为0则从第一个有效周期开始统计。"},
    {"CROSS", 0, 2, 2, F(CROSS), 6, H1("判断两条线是否交叉。", "CROSS(A,B)", "A、B可为变量或常数。") "\n说明：A从下方向上穿过B时返回1，否则返回0。"},
    {"CURRENTDATE", 0, 0, 0, F(CURRENTDATE), 5, H1("取得当前日期。", "CURRENTDATE", "无。") "\n返回值：形如YYMMDD的当前日期，年份减去1900。"},
    {"CURRENTTIME", 0, 0, 0, F(CURRENTTIME), 5, H1("取得当前时间。", "CURRENTTIME", "无。") "\n返回值：形如HHMMSS的当前时间。"},
    {"DATACOUNT", 0, 0, 0, F(DATACOUNT), 8, H1("求数据的总周期数。", "DATACOUNT", "无。")},
    {"DATAPERIOD", 0, 0, 0, F(DATAPERIOD), 10, H1("取得数据的周期类型。", "DATAPERIOD", "无。") "\n返回值：0分笔，1一分钟，2五分钟，3十五分钟，4三十分钟，5六十分钟，6日线，7周线，8月线，10多日或季线，11多分钟，12分时；其它周期返回9、13到17或50。"},
    {"DATE", 0, 0, 0, F(DATE), 5, H1("取得日期。", "DATE", "无。") "\n返回值：形如YYMMDD的日期，年份减去1900。"},
    {"DAY", 0, 0, 0, F(DAY), 5, H1("取得日。", "DAY", "无。") "\n返回值：1到31。"},
    {"DAYSTOEXPIRED", 0, 1, 1, F(DAYSTOEXPIRED), 5, H1("求合约到期的剩余天数。", "DAYSTOEXPIRED('代码')", "代码为引号中的合约代码，为空时指当前品种。") "\n说明：从今天到最后交易日的天数，最后交易日当天为1。"},
    {"DEVSQ", 0, 2, 2, F(DEVSQ), 7, H1("求偏差平方和。", "DEVSQ(X,N)", "X为变量，" WIN8192)},
    {"DMA", 0, 2, 2, F(DMA), 8, H1("求动态移动平均。", "DMA(X,A)", "X为变量，A为权重（0到1之间）。") "\n说明：Y=A*X+(1-A)*Y'，Y'为上一周期的值。"},
    {"EMA", 0, 2, 2, F(EMA), 8, H1("求指数平滑移动平均。", "EMA(X,N)", "X为变量，N为常数。") "\n说明：Y=(2*X+(N-1)*Y')/(N+1)，Y'为上一周期的值。"},
    {"EMA2", 0, 2, 2, F(WMA), 8, H1("求加权移动平均。", "EMA2(X,N)", "X为变量，" WIN1024) "\n说明：同WMA。"},
    {"EXP", 0, 1, 1, F(EXP), 3, H1("求e的X次幂。", "EXP(X)", "X可为变量或常数。")},
    {"EXPIREDATE", 0, 1, 1, F(EXPIREDATE), 5, H1("求合约的到期日。", "EXPIREDATE('代码')", "代码为引号中的合约代码，为空时指当前品种。") "\n返回值：形如YYYYMMDD的最后交易日，债券为到期日。"},
    {"FILTER", IFF_FULLRECALC, 2, 2, F(FILTER), 8, H1("过滤连续出现的信号。", "FILTER(X,N)", "X为条件，N为常数。") "\n说明：X成立后，将其后N周期内的数值设为0。"},
    {"FLOOR", 0, 1, 1, F(FLOOR), 2, H1("向下取整。", "FLOOR(X)", "X可为变量或常数。") "\n示例：FLOOR(12.3)求得12。"},
    {"FRACPART", 0, 1, 1, F(FRACPART), 2, H1("取得小数部分。", "FRACPART(X)", "X可为变量或常数。") "\n示例：FRACPART(12.3)求得0.3。"},
    {"H", 0, 0, 0, F(HIGH), 1, H1("取得最高价。", "H", "无。") "\n说明：同HIGH。"},
    {"HHV", 0, 2, 2, F(HHV), 8, H1("求最高值。", "HHV(X,N)", "X为变量，" WIN1024) "\n说明：求X最近N周期的最高值，若N为0则从第一个有效周期开始计算。"},
    {"HIGH", 0, 0, 0, F(HIGH), 1, H1("取得最高价。", "HIGH", "无。") "\n说明：返回当前周期的最高价。"},
    {"HISEXPDATE", 0, 0, 0, F(HISEXPDATE), 5, H1("求当前周期所属合约的到期日。", "HISEXPDATE", "无。")},
    {"HISEXPDAYS", 0, 0, 0, F(HISEXPDAYS), 5, H1("求当前周期到合约到期的天数。", "HISEXPDAYS", "无。")},
    {"HOUR", 0, 0, 0, F(HOUR), 5, H1("取得小时。", "HOUR", "无。") "\n返回值：0到23。"},
    {"IF", 0, 3, 3, F(IF), 6, H1("根据条件求不同的值。", "IF(X,A,B)", "X为条件，A、B可为变量或常数。") "\n说明：若X不为0则返回A，否则返回B。"},
    {"IFELSE", 0, 3, 3, F(IF), 6, H1("根据条件求不同的值。", "IFELSE(X,A,B)", "X为条件，A、B可为变量或常数。") "\n说明：同IF。"},
    {"INTPART", 0, 1, 1, F(INTPART), 2, H1("取得整数部分。", "INTPART(X)", "X可为变量或常数。") "\n示例：INTPART(-12.3)求得-12。"},
    {"ISCONTRACT", 0, 1, 1, F(ISCONTRACT), 10, H1("判断是否为指定合约。", "ISCONTRACT('代码')", "代码为引号中的合约代码。") "\n返回值：是返回1，否则返回0。"},
    {"ISDOWN", 0, 0, 0, F(ISDOWN), 6, H1("判断当前周期是否收阴。", "ISDOWN", "无。") "\n说明：收盘价小于开盘价时返回1，否则返回0。"},
    {"ISEQUAL", 0, 0, 0, F(ISEQUAL), 6, H1("判断当前周期是否平盘。", "ISEQUAL", "无。") "\n说明：收盘价等于开盘价时返回1，否则返回0。"},
    {"ISLASTBAR", 0, 0, 0, F(ISLASTBAR), 6, H1("判断是否为最后一个周期。", "ISLASTBAR", "无。")},
    {"ISLASTPERIOD", 0, 0, 0, F(ISLASTBAR), 6, H1("判断是否为最后一个周期。", "ISLASTPERIOD", "无。") "\n说明：同ISLASTBAR。"},
    {"ISSTOCK", 0, 1, 1, F(ISCONTRACT), 10, H1("判断是否为指定品种。", "ISSTOCK('代码')", "代码为引号中的代码。") "\n说明：同ISCONTRACT。"},
    {"ISUP", 0, 0, 0, F(ISUP), 6, H1("判断当前周期是否收阳。", "ISUP", "无。") "\n说明：收盘价大于开盘价时返回1，否则返回0。"},
    {"L", 0, 0, 0, F(LOW), 1, H1("取得最低价。", "L", "无。") "\n说明：同LOW。"},
    {"LLV", 0, 2, 2, F(LLV), 8, H1("求最低值。", "LLV(X,N)", "X为变量，" WIN1024) "\n说明：求X最近N周期的最低值，若N为0则从第一个有效周期开始计算。"},
    {"LN", 0, 1, 1, F(LN), 3, H1("求自然对数。", "LN(X)", "X为大于0的变量或常数。")},
    {"LOG", 0, 1, 1, F(LOG), 3, H1("求以10为底的对数。", "LOG(X)", "X为大于0的变量或常数。")},
    {"LONGCROSS", 0, 3, 3, F(LONGCROSS), 6, H1("判断维持一定周期后的交叉。", "LONGCROSS(A,B,N)", "A、B可为变量或常数，N为常数。") "\n说明：A在N周期内都小于B，本周期A从下方向上穿过B时返回1，否则返回0。"},
    {"LOW", 0, 0, 0, F(LOW), 1, H1("取得最低价。", "LOW", "无。") "\n说明：返回当前周期的最低价。"},
    {"MA", 0, 2, 2, F(MA), 8, H1("求简单移动平均。", "MA(X,N)", "X为变量，" WIN1024) "\n说明：计算X最近N周期的简单移动平均，若N为0则从第一个有效周期开始计算。"},
    {"MAX", 0, 2, 16, F(MAX), 2, H1("求最大值。", "MAX(A,B,...)", "2到16个变量或常数。")},
    {"MIN", 0, 2, 16, F(MIN), 2, H1("求最小值。", "MIN(A,B,...)", "2到16个变量或常数。")},
    {"MINUTE", 0, 0, 0, F(MINUTE), 5, H1("取得分钟。", "MINUTE", "无。") "\n返回值：0到59。"},
    {"MOD", 0, 2, 2, F(MOD), 2, H1("求模运算。", "MOD(A,B)", "A、B可为变量或常数。") "\n示例：MOD(26,10)求得6。"},
    {"MONTH", 0, 0, 0, F(MONTH), 5, H1("取得月份。", "MONTH", "无。") "\n返回值：1到12。"},
    {"NOT", 0, 1, 1, F(NOT), 6, H1("求逻辑非。", "NOT(X)", "X为条件。") "\n说明：X为0时返回1，否则返回0。"},
    {"O", 0, 0, 0, F(OPEN), 1, H1("取得开盘价。", "O", "无。") "\n说明：同OPEN。"},
    {"OPEN", 0, 0, 0, F(OPEN), 1, H1("取得开盘价。", "OPEN", "无。") "\n说明：返回当前周期的开盘价。"},
    {"POW", 0, 2, 2, F(POW), 3, H1("求幂。", "POW(A,B)", "A、B可为变量或常数。") "\n说明：返回A的B次幂。"},
    {"RANGE", 0, 3, 3, F(RANGE), 6, H1("判断是否介于两数之间。", "RANGE(A,B,C)", "A、B、C可为变量或常数。") "\n说明：A大于等于B且小于等于C时返回1，否则返回0。"},
    {"REF", 0, 2, 2, F(REF), 8, H1("向前引用。", "REF(X,N)", "X、N可为变量或常数。") "\n说明：返回N周期前的X值，例如REF(CLOSE,1)表示上一周期的收盘价。"},
    {"REFX", IFF_FUTURE | IFF_FULLRECALC, 2, 2, F(REFX), 8, H1("向后引用。注意：此函数为未来函数。", "REFX(X,N)", "X、N可为变量或常数。") "\n说明：返回N周期后的X值，例如REFX(CLOSE,1)表示下一周期的收盘价。"},
    {"REVERSE", 0, 1, 1, F(REVERSE), 2, H1("求相反数。", "REVERSE(X)", "X可为变量或常数。") "\n返回值：-X。"},
    {"SAR", IFF_FULLRECALC, 3, 3, F(SAR), 7, H1("抛物转向。", "SAR(N,S,M)", "N为计算周期，S为步长，M为极值。") "\n示例：SAR(10,2,20)。"},
    {"SAR_KORLAN", IFF_FULLRECALC, 3, 3, F(SAR_KORLAN), 7, H1("抛物转向（Velmor传统算法）。", "SAR_KORLAN(N,S,M)", "N为计算周期，S为步长，M为极值。") "\n示例：SAR_KORLAN(10,2,20)。"},
    {"SETTLE", 0, 0, 0, F(SETTLE), 1, H1("取得结算价。", "SETTLE", "无。") "\n说明：返回当前周期的结算价。"},
    {"SGN", 0, 1, 1, F(SGN), 2, H1("求符号值。", "SGN(X)", "X可为变量或常数。") "\n返回值：X大于0返回1，小于0返回-1，等于0返回0。"},
    {"SIN", 0, 1, 1, F(SIN), 3, H1("求正弦值。", "SIN(X)", "X为弧度。")},
    {"SMA", 0, 3, 3, F(SMA), 8, H1("求移动平均。", "SMA(X,N,M)", "X为变量，N为周期，M为权重。") "\n说明：Y=(M*X+(N-M)*Y')/N，Y'为上一周期的值。"},
    {"SQRT", 0, 1, 1, F(SQRT), 3, H1("求平方根。", "SQRT(X)", "X为不小于0的变量或常数。")},
    {"STD", 0, 2, 2, F(STD), 7, H1("求估算标准差。", "STD(X,N)", "X为变量，" WIN8192)},
    {"STDP", 0, 2, 2, F(STDP), 7, H1("求总体标准差。", "STDP(X,N)", "X为变量，" WIN8192)},
    {"STKTYPE", 0, 0, 0, F(STKTYPE), 10, H1("取得品种类型。", "STKTYPE", "无。") "\n返回值：按品种所在市场的序号：市场0和1中第一类品种返回0，其它类品种返回1；市场3返回7；市场4返回6；其它市场返回5。"},
    {"SUM", 0, 2, 2, F(SUM), 8, H1("求总和。", "SUM(X,N)", "X为变量，" WIN1024) "\n说明：求X最近N周期的总和，若N为0则从第一个有效周期开始累加。"},
    {"T0TOTIME", 0, 1, 1, F(T0TOTIME), 5, H1("将秒数转换为时间。", "T0TOTIME(X)", "X为从零点起的秒数。") "\n返回值：形如HHMMSS的时间。"},
    {"TAN", 0, 1, 1, F(TAN), 3, H1("求正切值。", "TAN(X)", "X为弧度。")},
    {"TIME", 0, 0, 0, F(TIME), 5, H1("取得时间。", "TIME", "无。") "\n返回值：形如HHMMSS的时间。"},
    {"TIME0", 0, 0, 0, F(TIME0), 5, H1("取得从零点起的秒数。", "TIME0", "无。")},
    {"TIMETOT0", 0, 1, 1, F(TIMETOT0), 5, H1("将时间转换为秒数。", "TIMETOT0(X)", "X为形如HHMMSS的时间。") "\n返回值：从零点起的秒数。"},
    {"V", 0, 0, 0, F(VOL), 1, H1("取得成交量。", "V", "无。") "\n说明：同VOL。"},
    {"VALUEWHEN", 0, 2, 2, F(VALUEWHEN), 6, H1("条件跟随。", "VALUEWHEN(COND,X)", "COND为条件，X可为变量或常数。") "\n说明：COND成立时取X的当前值，否则取上一次的值。"},
    {"VAR", 0, 2, 2, F(VAR), 7, H1("求估算样本方差。", "VAR(X,N)", "X为变量，" WIN8192)},
    {"VARP", 0, 2, 2, F(VARP), 7, H1("求总体样本方差。", "VARP(X,N)", "X为变量，" WIN8192)},
    {"VOL", 0, 0, 0, F(VOL), 1, H1("取得成交量。", "VOL", "无。") "\n说明：返回当前周期的成交量。"},
    {"WEEKDAY", 0, 0, 0, F(WEEKDAY), 5, H1("取得星期。", "WEEKDAY", "无。") "\n返回值：0到6，0为星期日。"},
    {"WMA", 0, 2, 2, F(WMA), 8, H1("求加权移动平均。", "WMA(X,N)", "X为变量，" WIN1024) "\n说明：最近一个周期的权重为N，依次递减到1。"},
    {"YEAR", 0, 0, 0, F(YEAR), 5, H1("取得年份。", "YEAR", "无。") "\n返回值：四位数的年份。"},
    {"ZIG", IFF_FUTURE | IFF_FULLRECALC, 2, 2, F(ZIG), 7, H1("之字转向。注意：此函数为未来函数。", "ZIG(K,N)", "K为价格选择：0开盘价，1最高价，2最低价，3收盘价，4最高价和最低价（波峰取最高价，波谷取最低价），其它值按3；N为转向的百分比。") "\n示例：ZIG(3,5)表示收盘价的5%之字转向。"},
};

#undef F
#undef H1
#undef WIN1024
#undef WIN8192

// Index of name in the table, -1 when absent: a bisection that stops as soon as the key falls
// between two neighbours.
int Search(const char* key) {
  constexpr int kLast = kIndexFunctionCount - 1;
  // Rejects keys outside ABS to ZIG, such as A or ZZZ. It also keeps the neighbour reads below
  // inside the table: a key before record 0 would make hi -1, and one after the last record would
  // make lo 100.
  if (strcasecmp(key, kTable[0].name) < 0 || strcasecmp(key, kTable[kLast].name) > 0) return -1;
  int lo = 0;
  int hi = kLast;
  // On every turn record lo is not after the key and record hi is not before it. For "ma" the
  // probes are 49 (ISDOWN), 74 (REVERSE) and 61 (MA), which matches.
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    // The record is the left operand here, so a positive result means the key lies before mid.
    const int c = strcasecmp(kTable[mid].name, key);
    if (c == 0) return mid;
    if (c > 0) {
      hi = mid - 1;
      // Record mid is after the key; if its left neighbour is before the key, no record can lie
      // between them. "ISD" ends on the first probe, between ISCONTRACT and ISDOWN.
      if (strcasecmp(kTable[hi].name, key) < 0) return -1;
    } else {
      lo = mid + 1;
      // The mirror case: "MA2" is past MA at 61 but before MAX at 62, so the third probe settles
      // that it is absent.
      if (strcasecmp(kTable[lo].name, key) > 0) return -1;
    }
  }
  return -1;
}

// Makes a terminated key from text that need not be terminated, since strcasecmp reads up to a
// zero byte. Taking the array by reference fixes its size at compile time. When it returns false
// the key has not been written and must not be read.
bool SpanKey(const char* text, unsigned length, char (&key)[16]) {
  // At most 15 characters fit, as the terminator takes the last byte; a length of 16 would write
  // it to key[16], past the end. Longer text is refused rather than cut.
  if (length >= 16) return false;
  std::memcpy(key, text, length);
  key[length] = 0;
  return true;
}

}  // namespace

int GetIndexFunctionCount() { return kIndexFunctionCount; }

// The copy takes in the whole help text, over a kilobyte, and the caller may change it without
// touching the table. Since n is unsigned, a negative int passed here becomes a huge value and is
// refused.
bool GetIndexFunctionByIndex(unsigned n, IndexFunctionInfo* out) {
  if (n >= static_cast<unsigned>(kIndexFunctionCount)) return false;
  *out = kTable[n];
  return true;
}

// The name must be a valid terminated string, because it goes straight to strcasecmp. On a miss,
// out keeps its old contents, so test the result before reading it.
bool FindIndexFunction(const char* name, IndexFunctionInfo* out) {
  const int i = Search(name);
  if (i < 0) return false;
  *out = kTable[i];
  return true;
}

bool FindIndexFunctionSpan(const char* text, unsigned length, IndexFunctionInfo* out) {
  char key[16];
  // The order matters: && skips the lookup when SpanKey refuses the length, and key is then still
  // uninitialised.
  return SpanKey(text, length, key) && FindIndexFunction(key, out);
}

// Gives the entry without copying the record and its help. An unknown name yields a null pointer,
// which the caller must test before calling through it.
IndexFunctionProc GetIndexFunctionAddress(const char* name) {
  const int i = Search(name);
  return i < 0 ? nullptr : kTable[i].entry;
}

// Lets a parser pass a token in place: "MAXIMUM" with length 3 finds MAX. A span that is too long
// gives null, just as an unknown name does.
IndexFunctionProc GetIndexFunctionAddressSpan(const char* text, unsigned length) {
  char key[16];
  return SpanKey(text, length, key) ? GetIndexFunctionAddress(key) : nullptr;
}
