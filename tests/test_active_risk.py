"""Active risk against a benchmark portfolio (in total, per benchmark position, marginal and by
component) and the correlation and variance-covariance matrices: what each sends, how it reads
the reply and what it returns when it fails."""
import pytest

import orlenta_corvane as oc
from client_support import sent_after, sent_with_both_end_dates
from host_reference import same

R = oc.OrlentaResponse
SESSION = "&username=u&password=p&version=1.0.014"
PAIR = "code=KEY&ticker1=A,B&quantity1=100,50&ticker2=C&quantity2=7"
POSITIONS = "code=KEY&ticker=A,B&quantity=100,50"

ACTIVE = "Orlenta_ActiveRisk"
MARGINAL = "Orlenta_MarginalActiveRisk"
VECTOR = "Orlenta_VectorActiveRisk"
COMPONENT = "Orlenta_ComponentActiveRisk"
CORRELATION = "Orlenta_CorrelationMatrix"
COVARIANCE = "Orlenta_VarianceCovarianceMatrix"
PAIR_OPERATIONS = (ACTIVE, MARGINAL, VECTOR, COMPONENT)


@pytest.fixture
def client(plain_logged_in):
    return plain_logged_in


def call(client, operation, *args, symbol1=("A", "B"), quantity1=(100, 50), symbol2=("C",),
         quantity2=(7,), symbol=("A", "B"), quantity=(100, 50), **kwargs):
    """The operation with its lists and then `args`: the four active-risk operations take two
    portfolios, the matrices one position list."""
    run = getattr(client, operation)
    if operation in PAIR_OPERATIONS:
        return run(list(symbol1), list(quantity1), list(symbol2), list(quantity2), *args, **kwargs)
    return run(list(symbol), list(quantity), *args, **kwargs)


def required_for(operation):
    """method and startdate, or startdate alone."""
    return (1, "") if operation in PAIR_OPERATIONS else ("",)


# Request texts ---------------------------------------------------------------------

DATED = "&startdate=2020-01-31&enddate=2020-12-31"

PAIR_REQUESTS = [
    # `method` is never looked at: whatever it is, the text stays the same
    (ACTIVE, (1, ""), {}, "activerisk.zpx", "&total=true&yearly=false"),
    (ACTIVE, (None, "2020-01-31", "2020-12-31", True, True), {}, "activerisk.zpx",
     "&total=true&yearly=true&shortvalue=true" + DATED),
    (ACTIVE, ("15", "nope"), {"annualized": "false", "shortvalue": 0}, "activerisk.zpx",
     "&total=true&yearly=true"),
    (ACTIVE, ([1], ""), {"enddate": "31 Dec 2020", "annualized": 0.0, "shortvalue": "y"},
     "activerisk.zpx", "&total=true&yearly=false&shortvalue=true&enddate=31 Dec 2020"),
    (VECTOR, (1, ""), {}, "activerisk.zpx", "&total=false&yearly=false"),
    (VECTOR, (2.0, "2020-01-31", "2020-12-31", 1, None), {}, "activerisk.zpx",
     "&total=false&yearly=true" + DATED),
    (MARGINAL, (1, ""), {}, "marginalactiverisk.zpx", "&increment=0.01&yearly=false"),
    (MARGINAL, (object(), "2020-01-31", "2020-12-31", 1, True, True), {}, "marginalactiverisk.zpx",
     "&increment=1&yearly=true&shortvalue=true" + DATED),
    (MARGINAL, (1, ""), {"increment": "0.5", "shortvalue": []}, "marginalactiverisk.zpx",
     "&increment=0.5&yearly=false"),
    (MARGINAL, (1, ""), {"increment": None}, "marginalactiverisk.zpx", "&increment=None&yearly=false"),
    # the method goes out by its text form, and no flag ever does
    (COMPONENT, (2, ""), {}, "componentactiverisk.zpx", "&method=2"),
    (COMPONENT, (2.0, "2020-01-31", "2020-12-31"), {}, "componentactiverisk.zpx", "&method=2.0" + DATED),
    (COMPONENT, ("hist", "nope", "2020-12-31"), {}, "componentactiverisk.zpx",
     "&method=hist&enddate=2020-12-31"),
]


@pytest.mark.parametrize("operation, args, kwargs, endpoint, pairs", PAIR_REQUESTS)
def test_active_risk_request_text(client, service, operation, args, kwargs, endpoint, pairs):
    service.reply("1%2%3")
    call(client, operation, *args, **kwargs)
    assert sent_after(service, endpoint, PAIR) == pairs


MATRIX_REQUESTS = [
    (CORRELATION, ("",), {}, "cormatrix.zpx", "&wddx=false"),
    (CORRELATION, ("2020-01-31", "2020-12-31", 0.94), {}, "cormatrix.zpx", "&wddx=false" + DATED + "&lambda=0.94"),
    (CORRELATION, ("",), {"decay": -1.0}, "cormatrix.zpx", "&wddx=false"),
    (CORRELATION, ("",), {"decay": 0}, "cormatrix.zpx", "&wddx=false&lambda=0"),
    (CORRELATION, ("",), {"decay": None}, "cormatrix.zpx", "&wddx=false&lambda=None"),
    (CORRELATION, ("",), {"decay": "-1"}, "cormatrix.zpx", "&wddx=false&lambda=-1"),
    (COVARIANCE, ("",), {}, "varcovarmatrix.zpx", "&wddx=false"),
    (COVARIANCE, ("",), {"voltype": 1.0, "decay": -1.0}, "varcovarmatrix.zpx", "&wddx=false"),
    (COVARIANCE, ("",), {"voltype": True}, "varcovarmatrix.zpx", "&wddx=false"),
    (COVARIANCE, ("2020-01-31", "2020-12-31", 2, 0.9), {}, "varcovarmatrix.zpx",
     "&wddx=false" + DATED + "&voltype=2&lambda=0.9"),
    (COVARIANCE, ("nope",), {"voltype": "1", "decay": 0.0}, "varcovarmatrix.zpx",
     "&wddx=false&voltype=1&lambda=0.0"),
]


@pytest.mark.parametrize("operation, args, kwargs, endpoint, pairs", MATRIX_REQUESTS)
def test_matrix_request_text(client, service, operation, args, kwargs, endpoint, pairs):
    service.reply("1")
    call(client, operation, *args, **kwargs)
    assert sent_after(service, endpoint, POSITIONS) == pairs


def test_request_byte_for_byte_and_portfolios_of_unequal_size(client, service):
    service.reply("0.0412%0.0388%")
    result = client.Orlenta_ActiveRisk(["A", "B", "C"], [100, 200, 1.5], ["X"], [50], 1, "2020-01-01")
    assert same(result, [[0.0412], [0.0388]])
    [request] = service.requests
    assert request.path == "/an/activerisk.zpx"
    assert request.body == (b"code=KEY&ticker1=A,B,C&quantity1=100,200,1.5&ticker2=X&quantity2=50"
                            b"&total=true&yearly=false&startdate=2020-01-01" + SESSION.encode())


@pytest.mark.parametrize("operation", [*PAIR_OPERATIONS, CORRELATION, COVARIANCE])
def test_end_date_setting_and_own_end_date_both_go_out_own_first(client, service, operation):
    required = required_for(operation)
    own, session = sent_with_both_end_dates(
        client, service, lambda date: call(client, operation, *required, enddate=date))
    assert own.endswith("&enddate=2019-12-31")
    assert session.endswith("&enddate=2020-01-31")


@pytest.mark.parametrize("operation, args, kwargs", [
    (ACTIVE, (1,), {}),                      # no startdate
    (VECTOR, (), {"startdate": ""}),         # no method
    (MARGINAL, (1, "", "", 0.01, False, False, "extra"), {}),
    (COMPONENT, (1, ""), {"annualized": True}),
    (CORRELATION, (), {}),
    (COVARIANCE, ("",), {"lambda": 0.9}),
])
def test_argument_errors_are_the_hosts_and_send_nothing(client, service, operation, args, kwargs):
    with pytest.raises(TypeError):
        call(client, operation, *args, **kwargs)
    assert client._error is R.OK
    assert service.requests == []


@pytest.mark.parametrize("operation, lists", [
    (ACTIVE, {"symbol1": [1, 2]}),
    (COMPONENT, {"symbol2": ["C", None], "quantity2": [1, 2]}),
    (VECTOR, {"quantity2": 5}),
    (CORRELATION, {"symbol": ["A", 5]}),
])
def test_lists_of_the_wrong_kind_raise_the_hosts_error(client, service, operation, lists):
    client.ThrowExceptions = True
    with pytest.raises(TypeError):
        call(client, operation, *required_for(operation), **lists)
    assert (client._error, client._exceptionError) == (R.OK, "")
    assert service.requests == []


def test_a_decay_that_cannot_be_compared_fails_before_sending(client, service):
    class Incomparable:
        def __ne__(self, other):
            raise ArithmeticError("no comparison")

    with pytest.raises(ArithmeticError):
        call(client, COVARIANCE, "", voltype=Incomparable())
    with pytest.raises(ArithmeticError):
        call(client, CORRELATION, "", decay=Incomparable())
    assert client._error is R.OK
    assert service.requests == []


# Replies -------------------------------------------------------------------------

PARSES = [
    # in total: one list of figures per group, one trailing "%" dropped
    (ACTIVE, {}, "0.12,0.34%0.56%", [[0.12, 0.34], [0.56]]),
    (ACTIVE, {}, "0.12%%", [[0.12], [0.0]]),
    (ACTIVE, {}, "", [[0.0]]),
    (ACTIVE, {}, "n/a,0.5", [[0.0, 0.5]]),
    (ACTIVE, {}, "1,%%2", [[1.0, 0.0], [0.0], [2.0]]),
    (ACTIVE, {}, "ERROR%", [[0.0]]),
    # by component: one plain list, "%" read as part of a value
    (COMPONENT, {}, "0.1,0.2,0.3", [0.1, 0.2, 0.3]),
    (COMPONENT, {}, "0.1,0.2%", [0.1, 0.0]),
    (COMPONENT, {}, "", [0.0]),
    (COMPONENT, {}, "0.1,,0.3", [0.1, 0.0, 0.3]),
    # matrices: up to two trailing "%" dropped, one trailing "," per row
    (CORRELATION, {}, "1,0.5%0.5,1", [[1.0, 0.5], [0.5, 1.0]]),
    (CORRELATION, {}, "1,0.5%0.5,1%", [[1.0, 0.5], [0.5, 1.0]]),
    (COVARIANCE, {}, "1,0.5%0.5,1%%", [[1.0, 0.5], [0.5, 1.0]]),
    (CORRELATION, {}, "1,0.5%0.5,1%%%", [[1.0, 0.5], [0.5, 1.0], [0.0]]),
    (COVARIANCE, {}, "1,0.5,%0.5,1,%", [[1.0, 0.5], [0.5, 1.0]]),
    (CORRELATION, {}, "1,0.5,,%0.5,1", [[1.0, 0.5, 0.0], [0.5, 1.0]]),
    (CORRELATION, {}, "", [[0.0]]),
    (COVARIANCE, {}, "%", [[0.0]]),
    (CORRELATION, {}, "%%", [[0.0]]),
    (CORRELATION, {}, "%%%%", [[0.0], [0.0], [0.0]]),
    (COVARIANCE, {}, "1,0.5%%0.5,1", [[1.0, 0.5], [0.0], [0.5, 1.0]]),
    (CORRELATION, {}, "ERROR%", [[0.0]]),
    (COVARIANCE, {}, "0.04,x%0.012,-0.0%", [[0.04, 0.0], [0.012, -0.0]]),
]


@pytest.mark.parametrize("operation, kwargs, reply, expected", PARSES)
def test_reply_parsing(client, service, operation, kwargs, reply, expected):
    service.reply(reply)
    required = required_for(operation)
    assert same(call(client, operation, *required, **kwargs), expected)
    assert client._error is R.OK


BENCHMARK_2 = {"symbol2": ("C", "D"), "quantity2": (7, 8)}
ROWS_2 = [[0.1, 0.2, 0.3], [0.4, 0.5, 0.6]]

PLACEMENTS = [
    # one figure per group: row j is [portfolio, active, market] from groups 3j, 3j+1, 3j+2
    ({}, "0.1%0.2%0.3", [[0.1, 0.2, 0.3]]),
    ({}, "0.1%0.2%0.3%", [[0.1, 0.2, 0.3]]),
    ({}, "0.1%0.2%%", [[0.1, 0.2, 0.0]]),  # only one "%" dropped: the empty group is read
    ({}, "%%%", [[0.0, 0.0, 0.0]]),
    ({}, " 1e-3 %n/a%-0", [[0.001, 0.0, -0.0]]),
    (BENCHMARK_2, "0.1%0.2%0.3%0.4%0.5%0.6", ROWS_2),
    (BENCHMARK_2, "0.1%0.2%0.3%0.4%0.5%0.6%", ROWS_2),
    (BENCHMARK_2, "0.1%0.2%0.3%0.4%0.5%0.6%0.7,0.8%", ROWS_2),  # groups past the last row unread
    ({"symbol1": ("A", "B", "C"), "quantity1": (1, 2, 3)}, "1%2%3%4", [[1.0, 2.0, 3.0]]),
    # an empty benchmark has no rows, whatever the reply
    ({"symbol2": (), "quantity2": ()}, "", []),
    ({"symbol2": (), "quantity2": ()}, "ERROR%", []),
    ({"symbol2": (), "quantity2": ()}, "1,2,3", []),
]


@pytest.mark.parametrize("operation", [VECTOR, MARGINAL])
@pytest.mark.parametrize("lists, reply, expected", PLACEMENTS)
def test_per_position_rows(client, service, operation, lists, reply, expected):
    service.reply(reply)
    assert same(call(client, operation, 1, "", **lists), expected)
    assert client._error is R.OK


UNPARSEABLE = [
    (BENCHMARK_2, "0.1%0.2%0.3%0.4%0.5%"),      # five groups for two positions
    (BENCHMARK_2, "0.1%0.2%0.3%0.4%0.5"),
    ({}, "0.1%0.2"),
    ({}, ""),
    ({}, "ERROR%"),
    ({}, "0.1,0.2%0.3%0.4"),                       # two figures in the portfolio group
    ({}, "0.1%0.2%0.3,"),                          # a trailing "," is one more figure
    (BENCHMARK_2, "0.1%0.2%0.3%0.4%0.5,0.55%0.6"),  # several figures in the last row read
]


@pytest.mark.parametrize("throwing", [False, True])
@pytest.mark.parametrize("operation", [VECTOR, MARGINAL])
@pytest.mark.parametrize("lists, reply", UNPARSEABLE)
def test_unparseable_per_position_replies(client, service, operation, lists, reply, throwing):
    client.ThrowExceptions = throwing
    client._error = R.TIMEOUT
    service.reply(reply)
    first = call(client, operation, 1, "", **lists)
    assert same(first, [[0], [0]]) and first[0] is not first[1]
    assert (client._error, client._exceptionError) == (R.SERIALIZATION_ERROR, "SERIALIZATION ERROR")
    assert client.LastError == "SERIALIZATION ERROR"


# Failure placeholders ------------------------------------------------------------

ZERO_LIST, ZERO_PAIR, ZERO_TABLE = [0], [[0], [0]], [[0]]
UNSET = object()
# operation, placeholder after a failed check, after an error reply or a failed request,
# after a reply that cannot be read (UNSET: the error reaches the caller)
PLACEHOLDERS = [
    (ACTIVE, ZERO_LIST, ZERO_PAIR, ZERO_PAIR),
    (MARGINAL, ZERO_LIST, ZERO_PAIR, ZERO_PAIR),
    (VECTOR, ZERO_LIST, ZERO_PAIR, ZERO_PAIR),
    (COMPONENT, ZERO_LIST, ZERO_LIST, UNSET),
    (CORRELATION, ZERO_LIST, ZERO_LIST, ZERO_TABLE),
    (COVARIANCE, ZERO_LIST, ZERO_LIST, ZERO_TABLE),
]


# Each arrangement returns the lists of a pair operation and those of a matrix.
def _logged_out(client, service, closed_port_url):
    client._isloggedin = False
    return {"quantity1": [1]}, {"quantity": [1]}  # the login is checked first


def _first_unequal(client, service, closed_port_url):
    return {"quantity1": [1, 2, 3]}, {"quantity": [1, 2, 3]}


def _benchmark_unequal(client, service, closed_port_url):
    return {"quantity2": []}, {"quantity": []}


def _error_reply(client, service, closed_port_url):
    service.reply("ERROR")
    return {}, {}


def _refused(client, service, closed_port_url):
    client._OrlentaServer = oc._b(closed_port_url)
    return {}, {}


def _access_denied(client, service, closed_port_url):
    service.reply("ACCESS_DENIED")
    return {}, {}


FAILURES = [
    pytest.param(_logged_out, "check", R.NOT_LOGGED_IN, 0, id="logged-out"),
    pytest.param(_first_unequal, "check", R.LENGTH_ERROR, 0, id="unequal-first"),
    pytest.param(_benchmark_unequal, "check", R.LENGTH_ERROR, 0, id="unequal-benchmark"),
    pytest.param(_error_reply, "reply", R.POSITION_LIMIT_ERROR, 1, id="reply-ERROR"),
    pytest.param(_refused, "reply", R.TIMEOUT, 0, id="refused-connection"),
    pytest.param(_access_denied, "reply", R.ACCESS_DENIED, 1, id="access-denied"),
]


@pytest.mark.parametrize("arrange, kind, code, requests", FAILURES)
@pytest.mark.parametrize("operation, on_check, on_reply, on_unparseable", PLACEHOLDERS)
def test_failure_placeholders(client, service, closed_port_url, arrange, kind, code, requests,
                              operation, on_check, on_reply, on_unparseable):
    client._error = R.POSITION_LIMIT_ERROR  # kept by a reply "ERROR", which sets no field
    pair_lists, matrix_lists = arrange(client, service, closed_port_url)
    lists = pair_lists if operation in PAIR_OPERATIONS else matrix_lists
    first = call(client, operation, *required_for(operation), **lists)
    assert same(first, on_check if kind == "check" else on_reply)
    assert (client._error, client._exceptionError) == (code, "")
    assert len(service.requests) == requests
    if kind == "reply" and len(first) == 2:
        assert first[0] is not first[1]


@pytest.mark.parametrize("operation, on_check, on_reply, on_unparseable", PLACEHOLDERS)
def test_with_throwing_checks_raise_and_reply_error_does_not(client, service, operation, on_check,
                                                             on_reply, on_unparseable):
    client.ThrowExceptions = True
    required = required_for(operation)
    unequal = {"quantity2": []} if operation in PAIR_OPERATIONS else {"quantity": []}
    with pytest.raises(Exception, match="^LENGTH ERROR$"):
        call(client, operation, *required, **unequal)
    assert client._exceptionError == "LENGTH ERROR"
    service.reply("ERROR")
    first = call(client, operation, *required)
    assert same(first, on_reply)
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")
    client._isloggedin = None
    with pytest.raises(Exception, match="^NOT LOGGED IN$"):
        call(client, operation, *required)
    assert len(service.requests) == 1


class Answering(oc.Orlenta):
    """A logged-in client whose pipeline answers with `answer(symbol lists)` and sends nothing."""

    def _Orlenta__execute(self, endpoint, text):
        return self.answer()


@pytest.fixture
def answering():
    client = Answering()
    client._isloggedin, client._apiKey = True, "KEY"
    return client


@pytest.mark.parametrize("throwing", [False, True])
@pytest.mark.parametrize("operation, on_check, on_reply, on_unparseable", PLACEHOLDERS)
def test_a_reply_that_cannot_be_read(answering, operation, on_check, on_reply, on_unparseable,
                                     throwing):
    # Parsing a text cannot fail; a pipeline handing back something else makes it fail.
    answering.ThrowExceptions = throwing
    answering.answer = lambda: 5
    required = required_for(operation)
    if on_unparseable is UNSET:
        with pytest.raises(AttributeError):
            call(answering, operation, *required)
        assert (answering._error, answering._exceptionError) == (R.OK, "")
        return
    first, second = call(answering, operation, *required), call(answering, operation, *required)
    assert same(first, on_unparseable) and first is not second and first[0] is not second[0]
    assert (answering._error, answering._exceptionError) == (R.SERIALIZATION_ERROR, "SERIALIZATION ERROR")


def test_the_pipelines_exception_passes_through_unchanged(answering):
    def failing():
        raise KeyError("from the pipeline")

    answering.answer = failing
    for operation in (*PAIR_OPERATIONS, CORRELATION, COVARIANCE):
        required = required_for(operation)
        with pytest.raises(KeyError, match="from the pipeline"):
            call(answering, operation, *required)
    assert (answering._error, answering._exceptionError) == (R.OK, "")


@pytest.mark.parametrize("operation", [VECTOR, MARGINAL])
def test_rows_follow_the_benchmark_as_it_is_when_the_reply_is_read(answering, operation):
    symbol2, quantity2 = ["C", "D"], [7, 8]

    def shrinking():
        symbol2.pop()
        return "0.1%0.2%0.3%"

    answering.answer = shrinking
    result = getattr(answering, operation)(["A"], [1], symbol2, quantity2, 1, "")
    assert same(result, [[0.1, 0.2, 0.3]])
